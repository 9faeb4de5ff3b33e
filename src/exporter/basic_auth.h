#pragma once
// Checks basic authentication against the web configuration's bcrypt hashes (libxcrypt).
//
// A bcrypt check costs milliseconds by design; a scraper sends the same name and password
// with every scrape, so a successful check is remembered (by a SHA-256 of name, password
// and hash; never the password itself) and later scrapes cost a hash lookup. A name that is
// not configured costs one check against a dummy hash, as a known name would, so that the
// answer's time does not tell which names exist. Thread-safe.

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <set>

class TBasicAuth {
public:
    static constexpr size_t kMaxRemembered = 256;

    explicit TBasicAuth(std::map<QString, QByteArray> users);

    bool Enabled() const { return !m_users.empty(); }
    bool Check(const QString& user, const QByteArray& password);

    // The bcrypt check itself: whether `password` gives `hash`.
    static bool Matches(const QByteArray& password, const QByteArray& hash);

private:
    std::map<QString, QByteArray> m_users;
    std::mutex m_mutex;
    std::set<QByteArray> m_remembered;
};
