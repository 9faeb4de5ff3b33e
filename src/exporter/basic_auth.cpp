#include "exporter/basic_auth.h"

#include <QCryptographicHash>
#include <crypt.h>
#include <cstring>
#include <memory>

namespace {

// A valid bcrypt hash of a random text: the check a name that does not exist costs.
constexpr const char* kDummyHash = "$2b$10$Vsu474eDR1DTQCjc.oAvHuei5kL6uawSDudiSSPlDns459ys2MNl6";

// Compares without stopping at the first difference.
bool SameBytes(const char* a, const char* b, size_t length) {
    unsigned char diff = 0;
    for (size_t i = 0; i < length; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

TBasicAuth::TBasicAuth(std::map<QString, QByteArray> users) : m_users(std::move(users)) {}

bool TBasicAuth::Matches(const QByteArray& password, const QByteArray& hash) {
    // crypt_rn's work area is large (tens of kB): on the heap, one per check.
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* result = crypt_rn(password.constData(), hash.constData(), data.get(),
                                  static_cast<int>(sizeof(crypt_data)));
    if (!result || result[0] == '*')
        return false;
    const size_t length = std::strlen(result);
    return length == static_cast<size_t>(hash.size()) &&
           SameBytes(result, hash.constData(), length);
}

bool TBasicAuth::Check(const QString& user, const QByteArray& password) {
    const auto it = m_users.find(user);
    if (it == m_users.end()) {
        Matches(password, QByteArray(kDummyHash));
        return false;
    }
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(user.toUtf8());
    key.addData(QByteArray(1, '\0'));
    key.addData(password);
    key.addData(QByteArray(1, '\0'));
    key.addData(it->second);
    const QByteArray digest = key.result();
    {
        std::lock_guard lock(m_mutex);
        if (m_remembered.count(digest))
            return true;
    }
    if (!Matches(password, it->second))
        return false;
    std::lock_guard lock(m_mutex);
    if (m_remembered.size() >= kMaxRemembered)
        m_remembered.clear();
    m_remembered.insert(digest);
    return true;
}
