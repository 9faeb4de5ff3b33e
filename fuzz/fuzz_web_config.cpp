// libFuzzer target: bytes read as the exporter's --web-config file (libyaml underneath). A
// file is taken or refused with an error; what is taken has TLS files in pairs and only
// bcrypt hashes for passwords.

#include "core/common/error.h"
#include "exporter/web_config.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const TWebConfig config = ParseWebConfig(input, QStringLiteral("/etc/vantorel-exporter"),
                                                 QStringLiteral("web.yml"));
        if (config.CertFile.isEmpty() != config.KeyFile.isEmpty())
            std::abort();
        for (const auto& [user, hash] : config.Users)
            if (user.isEmpty() || !IsBcryptHash(hash))
                std::abort();
    } catch (const EError&) {
    }
    return 0;
}
