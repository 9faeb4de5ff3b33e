/*
 * Reads the web configuration into TWebConfig. ReadWebConfig reads at most 1 MiB and passes the
 * text to ParseWebConfig. ParseWebConfig has TLoader turn libyaml's events into a tree of TNode,
 * then accepts only the two known top-level keys and fills the certificate and key paths and the
 * user table. Every problem throws EError naming the file and, where known, the line, so parsing
 * stops at the first fault. Limits on size, nesting depth and node count bound both the recursion
 * and the tree.
 */
#include "exporter/web_config.h"

#include "core/common/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <yaml.h>

namespace {

// ReadWebConfig reads one byte beyond this, so a larger file is detected without reading all of
// it.
constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr int kMaxDepth = 16;
// Counted over the whole document, not per mapping.
constexpr size_t kMaxNodes = 10000;

// A YAML document as far as this file needs it: scalars, mappings and sequences.
struct TNode {
    // Value is used only by Scalar nodes; Keys and Values run in parallel, with Values[i] holding
    // the value of Keys[i].
    enum TKind { Scalar, Mapping, Sequence } Kind = Scalar;
    std::string Value;
    // Mapping: keys (scalars) and their values, by position (a vector of pairs would need
    // TNode complete here).
    std::vector<std::string> Keys;
    std::vector<TNode> Values;
    std::vector<TNode> Items; // Sequence
    // 1-based, from libyaml's 0-based mark.
    size_t Line = 0;
};

class TLoader {
public:
    // libyaml reads straight from the buffer of `text`, so that buffer must outlive the loader, as
    // it does inside ParseWebConfig.
    TLoader(const QByteArray& text, QString name) : m_name(std::move(name)) {
        yaml_parser_initialize(&m_parser);
        yaml_parser_set_input_string(&m_parser,
                                     reinterpret_cast<const unsigned char*>(text.constData()),
                                     static_cast<size_t>(text.size()));
    }
    // Runs also when Error throws, so the parser is released on every path.
    ~TLoader() { yaml_parser_delete(&m_parser); }
    TLoader(const TLoader&) = delete;
    TLoader& operator=(const TLoader&) = delete;

    // The document's root; nullopt for an empty file.
    std::optional<TNode> Load() {
        // A file must give stream start, document start, one node, document end, stream end; empty
        // text goes from stream start straight to stream end and yields nullopt.
        Expect(YAML_STREAM_START_EVENT);
        yaml_event_t event = Next();
        if (event.type == YAML_STREAM_END_EVENT) {
            yaml_event_delete(&event);
            return std::nullopt;
        }
        const bool document = event.type == YAML_DOCUMENT_START_EVENT;
        yaml_event_delete(&event);
        if (!document)
            Error(QStringLiteral("no YAML document"));
        event = Next();
        // A document with no node also counts as empty.
        if (event.type == YAML_DOCUMENT_END_EVENT) {
            yaml_event_delete(&event);
            return std::nullopt;
        }
        TNode root = Node(event, 0);
        Expect(YAML_DOCUMENT_END_EVENT);
        event = Next();
        const bool end = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        // A second document is refused rather than ignored.
        if (!end)
            Error(QStringLiteral("more than one YAML document"));
        return root;
    }

    [[noreturn]] void Error(const QString& what, size_t line = 0) const {
        if (line > 0)
            throw EError(QStringLiteral("%1:%2: %3").arg(m_name).arg(line).arg(what));
        throw EError(QStringLiteral("%1: %2").arg(m_name, what));
    }

private:
    // The caller owns the returned event and must pass it to yaml_event_delete; a parse failure
    // throws with libyaml's problem text and its 1-based line.
    yaml_event_t Next() {
        yaml_event_t event;
        if (!yaml_parser_parse(&m_parser, &event))
            Error(QString::fromUtf8(m_parser.problem ? m_parser.problem : "not valid YAML"),
                  m_parser.problem_mark.line + 1);
        return event;
    }

    void Expect(yaml_event_type_t type) {
        yaml_event_t event = Next();
        const bool ok = event.type == type;
        // yaml_event_delete clears the event, so its line is taken first.
        const size_t line = event.start_mark.line + 1;
        yaml_event_delete(&event);
        if (!ok)
            Error(QStringLiteral("unexpected YAML structure"), line);
    }

    // The node that starts with `event` (which this deletes).
    TNode Node(yaml_event_t& event, int depth) {
        TNode node;
        node.Line = event.start_mark.line + 1;
        // The root has depth 0, so a node at depth 17 fails; the node count covers every scalar,
        // mapping and sequence read so far.
        if (++m_nodes > kMaxNodes || depth > kMaxDepth) {
            // Deleted before throwing, since Error never returns.
            yaml_event_delete(&event);
            Error(QStringLiteral("too deeply nested or too large"), node.Line);
        }
        switch (event.type) {
        case YAML_SCALAR_EVENT:
            // Copied by length before the event is deleted, as deleting frees the scalar's text.
            node.Value.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                              event.data.scalar.length);
            yaml_event_delete(&event);
            return node;
        case YAML_MAPPING_START_EVENT:
            yaml_event_delete(&event);
            node.Kind = TNode::Mapping;
            for (;;) {
                yaml_event_t key = Next();
                if (key.type == YAML_MAPPING_END_EVENT) {
                    yaml_event_delete(&key);
                    return node;
                }
                // A mapping or sequence used as a key is refused.
                if (key.type != YAML_SCALAR_EVENT) {
                    const size_t line = key.start_mark.line + 1;
                    yaml_event_delete(&key);
                    Error(QStringLiteral("a key that is not a plain name"), line);
                }
                std::string name(reinterpret_cast<const char*>(key.data.scalar.value),
                                 key.data.scalar.length);
                yaml_event_delete(&key);
                yaml_event_t value = Next();
                // Duplicate keys are all kept in order; ParseWebConfig then lets a later value
                // overwrite an earlier one.
                node.Keys.push_back(std::move(name));
                node.Values.push_back(Node(value, depth + 1));
            }
        case YAML_SEQUENCE_START_EVENT:
            yaml_event_delete(&event);
            node.Kind = TNode::Sequence;
            for (;;) {
                yaml_event_t item = Next();
                if (item.type == YAML_SEQUENCE_END_EVENT) {
                    yaml_event_delete(&item);
                    return node;
                }
                node.Items.push_back(Node(item, depth + 1));
            }
        // Refusing aliases means every node in the tree was written in the text and counted
        // against kMaxNodes.
        case YAML_ALIAS_EVENT:
            yaml_event_delete(&event);
            Error(QStringLiteral("YAML aliases are not accepted here"), node.Line);
        default:
            yaml_event_delete(&event);
            Error(QStringLiteral("unexpected YAML structure"), node.Line);
        }
    }

    yaml_parser_t m_parser;
    QString m_name;
    size_t m_nodes = 0;
};

QString Text(const std::string& value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

// Checks only the shape, not a password: "$2y$10$" followed by 53 characters from the bcrypt
// alphabet gives the 60.
bool IsBcryptHash(const QByteArray& hash) {
    if (hash.size() != 60 || hash[0] != '$' || hash[1] != '2' || hash[3] != '$' || hash[6] != '$')
        return false;
    if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y')
        return false;
    // Two digits, "10" giving 10; the range check follows the digit check on the same line.
    const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
    if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9' || cost < 4 || cost > 31)
        return false;
    for (qsizetype i = 7; i < hash.size(); ++i) {
        const char c = hash[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '/'))
            return false;
    }
    return true;
}

TWebConfig ParseWebConfig(const QByteArray& yaml, const QString& folder, const QString& name) {
    TLoader loader(yaml, name);
    const std::optional<TNode> root = loader.Load();
    TWebConfig config;
    // An empty file and a document holding only an empty scalar, such as a bare "---", both give
    // the defaults.
    if (!root || (root->Kind == TNode::Scalar && root->Value.empty()))
        return config; // an empty file: plain HTTP, no authentication
    if (root->Kind != TNode::Mapping)
        loader.Error(QStringLiteral("the file must be a mapping of settings"), root->Line);
    // Relative paths count from `folder`: "exporter.crt" with folder /etc/x becomes
    // /etc/x/exporter.crt.
    auto path = [&folder](const std::string& value) {
        const QString text = Text(value);
        return QFileInfo(text).isAbsolute() ? text : QDir(folder).filePath(text);
    };
    for (size_t i = 0; i < root->Keys.size(); ++i) {
        const std::string& key = root->Keys[i];
        const TNode& node = root->Values[i];
        if (key == "tls_server_config") {
            if (node.Kind != TNode::Mapping)
                loader.Error(QStringLiteral("tls_server_config must be a mapping"), node.Line);
            for (size_t k = 0; k < node.Keys.size(); ++k) {
                const std::string& tlsKey = node.Keys[k];
                const TNode& value = node.Values[k];
                if (value.Kind != TNode::Scalar)
                    loader.Error(
                        QStringLiteral("tls_server_config.%1 must be a text").arg(Text(tlsKey)),
                        value.Line);
                if (tlsKey == "cert_file")
                    config.CertFile = path(value.Value);
                else if (tlsKey == "key_file")
                    config.KeyFile = path(value.Value);
                else
                    loader.Error(QStringLiteral("tls_server_config.%1 is not supported by "
                                                "vantorel-exporter (only cert_file and key_file)")
                                     .arg(Text(tlsKey)),
                                 value.Line);
            }
            // Refuses one file without the other, and also a tls_server_config that names neither.
            if (config.CertFile.isEmpty() != config.KeyFile.isEmpty() || config.CertFile.isEmpty())
                loader.Error(QStringLiteral("tls_server_config needs both cert_file and key_file"),
                             node.Line);
        } else if (key == "basic_auth_users") {
            // An empty value leaves the user table empty: no authentication.
            if (node.Kind == TNode::Scalar && node.Value.empty())
                continue; // "basic_auth_users:" with nothing under it
            if (node.Kind != TNode::Mapping)
                loader.Error(QStringLiteral("basic_auth_users must map user names to bcrypt "
                                            "hashes"),
                             node.Line);
            for (size_t u = 0; u < node.Keys.size(); ++u) {
                const std::string& user = node.Keys[u];
                const TNode& hash = node.Values[u];
                const QByteArray bytes = QByteArray::fromStdString(hash.Value);
                // An empty user name, a non-scalar value or a value without bcrypt's shape is
                // refused, with the value's line.
                if (user.empty() || hash.Kind != TNode::Scalar || !IsBcryptHash(bytes))
                    loader.Error(QStringLiteral("the password of user \"%1\" is not a bcrypt "
                                                "hash ($2y$...)")
                                     .arg(Text(user)),
                                 hash.Line);
                // Basic authentication splits user from password at the first ':', so such a name
                // could never match.
                if (user.find(':') != std::string::npos)
                    loader.Error(QStringLiteral("a user name must not hold ':'"), hash.Line);
                // A repeated user name keeps the last hash.
                config.Users[Text(user)] = bytes;
            }
        } else {
            // Any other top-level key is refused by name.
            loader.Error(QStringLiteral("%1 is not supported by vantorel-exporter (only "
                                        "tls_server_config and basic_auth_users)")
                             .arg(Text(key)),
                         node.Line);
        }
    }
    return config;
}

TWebConfig ReadWebConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // Reading kMaxFileBytes + 1 bytes lets the size check tell "exactly 1 MiB" from "more".
    const QByteArray text = file.read(kMaxFileBytes + 1);
    if (text.size() > kMaxFileBytes)
        throw EError(QStringLiteral("%1: larger than 1 MiB").arg(path));
    // Relative paths resolve against the file's own folder; errors name the path as given.
    return ParseWebConfig(text, QFileInfo(path).absolutePath(), path);
}
