// --web-config: the exporter toolkit's file format, what is refused, and bcrypt checks.

#include "exporter/basic_auth.h"
#include "exporter/web_config.h"

#include "core/common/error.h"

#include <gtest/gtest.h>

namespace {

// "secret" at cost 4 (made with Python's crypt module).
const QByteArray kSecretHash = "$2b$04$h8qFHdI8bYGcMWG4QgtDd.17Edq40B7Q4fC1rbRE05sMz8B/NWThK";

TWebConfig Parse(const QByteArray& yaml) {
    return ParseWebConfig(yaml, QStringLiteral("/etc/vantorel-exporter"),
                          QStringLiteral("web.yml"));
}

// A bare cert_file name is joined to the directory Parse passes, while the absolute, double-quoted
// key_file is kept as given. A user name reads the same whether plain or single-quoted, and each
// name maps to its hash text unchanged.
TEST(WebConfig, ReadsTlsFilesAndUsers) {
    const TWebConfig config = Parse("# comment\n"
                                    "tls_server_config:\n"
                                    "  cert_file: exporter.crt\n"
                                    "  key_file: \"/keys/exporter.key\"\n"
                                    "basic_auth_users:\n"
                                    "  prometheus: " +
                                    kSecretHash +
                                    "\n"
                                    "  'other': '" +
                                    kSecretHash + "'\n");
    EXPECT_TRUE(config.Tls());
    EXPECT_EQ(config.CertFile.toStdString(), "/etc/vantorel-exporter/exporter.crt");
    EXPECT_EQ(config.KeyFile.toStdString(), "/keys/exporter.key");
    ASSERT_EQ(config.Users.size(), 2u);
    EXPECT_EQ(config.Users.at(QStringLiteral("prometheus")), kSecretHash);

    // An empty document, a users key with no value, and a document made only of start and end
    // markers each give no TLS and no users, not an error.
    EXPECT_FALSE(Parse("").Tls());
    EXPECT_TRUE(Parse("basic_auth_users:\n").Users.empty());
    EXPECT_TRUE(Parse("---\n...\n").Users.empty());
}

TEST(WebConfig, RefusesWhatItDoesNotSupportOrUnderstand) {
    const struct {
        const char* yaml;
        const char* reason;
    } cases[] = {
        {"tls_server_config:\n  cert_file: a\n", "needs both cert_file and key_file"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_ca_file: c\n",
         "web.yml:4: tls_server_config.client_ca_file is not supported"},
        {"http_server_config:\n  http2: false\n", "http_server_config is not supported"},
        {"basic_auth_users:\n  alice: plain-password\n", "user \"alice\" is not a bcrypt hash"},
        {"basic_auth_users: [a, b]\n", "basic_auth_users must map"},
        {"- a\n- b\n", "must be a mapping"},
        {"a: &x 1\nb: *x\n", "aliases are not accepted"},
        {"tls_server_config: [\n", "web.yml:"},
        {"a: 1\n---\nb: 2\n", "more than one YAML document"},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.yaml);
            ADD_FAILURE() << "taken: " << c.yaml;
        } catch (const EError& error) {
            EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.reason)))
                << error.Message().toStdString() << " / " << c.reason;
        }
    }
}

// Accepted hashes start with $2b$ or $2y$, have a two-digit cost of at least 04, and end in
// exactly 53 characters of the hash alphabet. Refused are $2x$, cost 03, only 52 characters, a '!'
// as the 53rd character, and a $6$ hash.
TEST(WebConfig, RecognisesBcryptHashes) {
    EXPECT_TRUE(IsBcryptHash(kSecretHash));
    EXPECT_TRUE(IsBcryptHash("$2y$10$" + QByteArray(53, 'a')));
    EXPECT_FALSE(IsBcryptHash("$2x$10$" + QByteArray(53, 'a')));
    EXPECT_FALSE(IsBcryptHash("$2y$03$" + QByteArray(53, 'a')));
    EXPECT_FALSE(IsBcryptHash("$2y$10$" + QByteArray(52, 'a')));
    EXPECT_FALSE(IsBcryptHash("$2y$10$" + QByteArray(52, 'a') + '!'));
    EXPECT_FALSE(IsBcryptHash("$6$salt$hash"));
}

// Matches is case-sensitive on the password and returns false, without throwing, when the hash
// text is not a hash. Check must give the same answer on a repeated call, refuses a user that is
// not in the map, and an empty map leaves authentication disabled.
TEST(BasicAuth, ChecksPasswordsAgainstTheirHashes) {
    EXPECT_TRUE(TBasicAuth::Matches("secret", kSecretHash));
    EXPECT_FALSE(TBasicAuth::Matches("Secret", kSecretHash));
    EXPECT_FALSE(TBasicAuth::Matches("secret", "not a hash"));

    TBasicAuth auth({{QStringLiteral("prometheus"), kSecretHash}});
    EXPECT_TRUE(auth.Enabled());
    EXPECT_TRUE(auth.Check(QStringLiteral("prometheus"), "secret"));
    EXPECT_TRUE(auth.Check(QStringLiteral("prometheus"), "secret")); // remembered
    EXPECT_FALSE(auth.Check(QStringLiteral("prometheus"), "secret2"));
    EXPECT_FALSE(auth.Check(QStringLiteral("grafana"), "secret"));
    EXPECT_FALSE(TBasicAuth({}).Enabled());
}

} // namespace
