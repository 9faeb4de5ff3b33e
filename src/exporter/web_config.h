#pragma once
// --web-config FILE: TLS and basic authentication for the HTTP endpoints, in the file format
// of Prometheus's own exporters (the exporter toolkit's web configuration):
//
//   tls_server_config:
//     cert_file: /etc/vantorel-exporter/exporter.crt
//     key_file: /etc/vantorel-exporter/exporter.key
//   basic_auth_users:
//     prometheus: $2y$10$...      # a bcrypt hash, e.g. from htpasswd -nBC 10 prometheus
//
// Relative paths count from the file's folder. Keys this exporter does not support (client
// certificates, TLS versions and ciphers, HTTP headers) are refused with the key's name, so
// that a setting is never silently ignored. The file is read with libyaml.

#include <QByteArray>
#include <QString>
#include <map>

struct TWebConfig {
    QString CertFile; // both empty: plain HTTP
    QString KeyFile;
    std::map<QString, QByteArray> Users; // user name -> bcrypt hash; empty: no authentication

    bool Tls() const { return !CertFile.isEmpty(); }
};

// Throws EError ("FILE: reason") for a file that cannot be read or does not fit.
TWebConfig ReadWebConfig(const QString& path);
// The same for text already read; `folder` resolves relative paths, `name` names it in errors.
TWebConfig ParseWebConfig(const QByteArray& yaml, const QString& folder, const QString& name);
// Whether `hash` is a bcrypt hash ($2a$, $2b$ or $2y$, cost 4..31, 60 characters).
bool IsBcryptHash(const QByteArray& hash);
