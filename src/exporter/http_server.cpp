/*
 * Connects libmicrohttpd's callbacks to a THttpHandler that may answer at once or later from
 * another thread. Start binds its own IPv4 listening socket and gives it to a daemon that has an
 * internal epoll thread pool. On the first call for a request, OnAccess only attaches a heap-held
 * shared_ptr<TCall> to the connection context. On the second call it checks the method and the
 * credentials, builds a THttpRequest and calls Serve. If respond has not run by the time Serve
 * returns, the connection is suspended and counted in m_suspended; respond stores the answer and
 * resumes it, and the next OnAccess queues it. OnCompleted marks the call Closed, so a late
 * respond drops its answer.
 */
#include "exporter/http_server.h"

#include "core/common/error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// One request from its first call to its end.
struct THttpServer::TCall {
    // Guards Suspended, Responded, Closed and Response, which the libmicrohttpd thread and the
    // thread calling respond both touch.
    std::mutex Mutex;
    // Kept so that respond, on any thread, can resume this connection.
    MHD_Connection* Connection = nullptr;
    // Lets respond reach m_suspended without capturing the server.
    THttpServer* Server = nullptr;
    std::string Path;
    bool Started = false; // handed to the handler
    // True only between MHD_suspend_connection in OnAccess and the resume done by respond; each
    // true value is counted once in m_suspended.
    bool Suspended = false;
    // Once set, any further call to respond returns without effect.
    bool Responded = false;
    bool Closed = false; // libmicrohttpd has ended the connection
    // The answer waiting to be queued; OnAccess takes it out with std::exchange, so it is queued
    // at most once.
    std::optional<THttpResponse> Response;
};

namespace {

MHD_Result Result(bool ok) {
    return ok ? MHD_YES : MHD_NO;
}

// cls is the THttpServer given to MHD_start_daemon. Upload data is marked consumed here, so
// OnAccess sees a request only on its first call and on the call with no data left.
MHD_Result AccessCallback(void* cls, MHD_Connection* connection, const char* url,
                          const char* method, const char* version, const char* uploadData,
                          size_t* uploadDataSize, void** context) {
    Q_UNUSED(version);
    Q_UNUSED(uploadData);
    // A body is never read (GET and HEAD have none): whatever comes is dropped.
    if (*context && uploadDataSize && *uploadDataSize > 0) {
        *uploadDataSize = 0;
        return MHD_YES;
    }
    // MHD_NO makes libmicrohttpd drop the connection, which happens when a response cannot be
    // queued.
    return Result(static_cast<THttpServer*>(cls)->OnAccess(connection, url, method, context));
}

// Runs once for each request that libmicrohttpd ends, whatever the termination code, and frees the
// context that OnAccess set.
void CompletedCallback(void* cls, MHD_Connection* connection, void** context,
                       MHD_RequestTerminationCode code) {
    Q_UNUSED(connection);
    Q_UNUSED(code);
    static_cast<THttpServer*>(cls)->OnCompleted(context);
}

// Gives each libmicrohttpd message the program's prefix on stderr and flushes it at once.
void LogCallback(void* cls, const char* format, va_list arguments) {
    Q_UNUSED(cls);
    std::fputs("vantorel-exporter: http: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fflush(stderr);
}

// Called once per query argument; returning MHD_NO stops the iteration. With a limit of N,
// arguments are appended while the list holds at most N, so an oversized query leaves exactly N+1
// entries for the handler to refuse. A null key or value becomes an empty text.
MHD_Result CollectArgument(void* cls, MHD_ValueKind kind, const char* key, size_t keySize,
                           const char* value, size_t valueSize) {
    Q_UNUSED(kind);
    auto* query = static_cast<std::vector<TQueryArgument>*>(cls);
    // One more than allowed is enough to refuse the query.
    if (query->size() > static_cast<size_t>(kMaxQueryArguments))
        return MHD_NO;
    query->push_back(TQueryArgument{
        QString::fromUtf8(key ? key : "", static_cast<qsizetype>(key ? keySize : 0)),
        QString::fromUtf8(value ? value : "", static_cast<qsizetype>(value ? valueSize : 0))});
    return MHD_YES;
}

// An absent header and an empty one both give an empty string.
std::string Header(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? std::string(value) : std::string();
}

} // namespace

// The newline is appended, so callers pass the text without one.
THttpResponse THttpResponse::Line(int status, const QString& text) {
    THttpResponse response;
    response.Status = status;
    response.Body = text.toStdString() + '\n';
    return response;
}

THttpServer::THttpServer(THttpSettings settings, THttpHandler& handler)
    : m_settings(std::move(settings)), m_handler(handler) {}

// Passes 0, so it does not wait for suspended requests before stopping the daemon.
THttpServer::~THttpServer() {
    Stop(0);
}

void THttpServer::Start() {
    const bool tls = !m_settings.CertPem.isEmpty();
    if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
        throw EError(QStringLiteral("this libmicrohttpd has no TLS support"));

    // The listening socket is made here, so that a taken or forbidden port says so plainly.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw EError(QStringLiteral("cannot make a TCP socket: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // SO_REUSEADDR lets a restart bind the port while connections of the previous process linger
    // in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_settings.Port);
    // The settings keep the address in host byte order, so it is converted here, like the port.
    address.sin_addr.s_addr = htonl(m_settings.Address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 128) != 0) {
        // errno is saved because close may overwrite it before the message is built.
        const int error = errno;
        ::close(fd);
        throw EError(QStringLiteral("cannot listen on TCP port %1: %2")
                         .arg(m_settings.Port)
                         .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    // Reads back the bound port, so Port() reports the kernel's choice when the settings asked for
    // port 0.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);

    // Suspend and resume must be enabled at start for OnAccess to park a request without a thread.
    unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                         MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    // All three entries start as END, so MHD_OPTION_ARRAY adds nothing for plain HTTP; with TLS
    // the first two are filled and the third still ends the array.
    MHD_OptionItem tlsOptions[3] = {
        {MHD_OPTION_END, 0, nullptr}, {MHD_OPTION_END, 0, nullptr}, {MHD_OPTION_END, 0, nullptr}};
    if (tls) {
        flags |= MHD_USE_TLS;
        // libmicrohttpd reads the PEM texts at start; they stay with the settings anyway.
        tlsOptions[0] = {MHD_OPTION_HTTPS_MEM_KEY, 0, m_settings.KeyPem.data()};
        // libmicrohttpd reads these buffers as C strings, so they must end in a NUL byte, as
        // ReadPem in main ensures.
        tlsOptions[1] = {MHD_OPTION_HTTPS_MEM_CERT, 0, m_settings.CertPem.data()};
    }
    // The logger comes first, so that every message of the start goes through it.
    m_daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &AccessCallback, this, MHD_OPTION_EXTERNAL_LOGGER, &LogCallback,
        nullptr, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE,
        static_cast<unsigned int>(std::max(1, m_settings.Threads)), MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned int>(m_settings.ConnectionLimit), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned int>(m_settings.IdleTimeoutSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_settings.ConnectionMemory,
        MHD_OPTION_NOTIFY_COMPLETED, &CompletedCallback, this, MHD_OPTION_ARRAY, tlsOptions,
        MHD_OPTION_END);
    // The daemon did not take the socket, so it is closed here before throwing.
    if (!m_daemon) {
        ::close(fd);
        throw EError(tls ? QStringLiteral("cannot start the HTTPS server (is the key the "
                                          "certificate's, and both PEM files?)")
                         : QStringLiteral("cannot start the HTTP server"));
    }
    // Allows StopAccepting to quiesce the daemon exactly once.
    m_accepting = true;
}

// MHD_quiesce_daemon stops accepting and returns the listening socket, which the daemon no longer
// owns, so it is closed here. Open connections go on being served. A second call returns early.
void THttpServer::StopAccepting() {
    if (!m_daemon || !m_accepting)
        return;
    m_accepting = false;
    const MHD_socket fd = MHD_quiesce_daemon(m_daemon);
    if (fd != MHD_INVALID_SOCKET)
        ::close(fd);
}

// Polls every 5 ms until no request is suspended or waitMs has passed. For example, with waitMs
// 2000 and one request answered after 30 ms, the daemon stops after about 30 to 35 ms.
void THttpServer::Stop(int waitMs) {
    if (!m_daemon)
        return;
    StopAccepting();
    // Suspended requests must have been resumed before the daemon stops.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (m_suspended.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
}

// MHD_RESPMEM_MUST_COPY copies the body, so the caller's response may go away at once. The local
// MHD_Response is destroyed after queuing, and libmicrohttpd keeps what it queued. Answered is
// reported even when queuing fails. A false result turns into MHD_NO, which drops the connection.
bool THttpServer::Queue(MHD_Connection* connection, const std::string& path,
                        const THttpResponse& response) {
    MHD_Response* answer = MHD_create_response_from_buffer(
        response.Body.size(), const_cast<char*>(response.Body.data()), MHD_RESPMEM_MUST_COPY);
    if (!answer)
        return false;
    // Content-Type is added first, then the response's own headers in their order.
    MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_TYPE, response.ContentType.c_str());
    for (const auto& [name, value] : response.Headers)
        MHD_add_response_header(answer, name.c_str(), value.c_str());
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned int>(response.Status), answer);
    MHD_destroy_response(answer);
    m_handler.Answered(path, response.Status);
    return queued == MHD_YES;
}

// Returns true when no authentication is configured or it is disabled. Otherwise it decodes the
// Basic credentials. A request without credentials fails, and a missing password is checked as an
// empty one. On failure it queues a 401 with the realm challenge and reports it to the handler.
bool THttpServer::Authorized(MHD_Connection* connection, const std::string& path) {
    if (!m_settings.Auth || !m_settings.Auth->Enabled())
        return true;
    char* password = nullptr;
    char* user = MHD_basic_auth_get_username_password(connection, &password);
    const bool ok = user && m_settings.Auth->Check(QString::fromUtf8(user),
                                                   QByteArray(password ? password : ""));
    // libmicrohttpd allocated both strings, so they are released with MHD_free, not free or
    // delete.
    MHD_free(user);
    MHD_free(password);
    if (ok)
        return true;
    // The static text outlives the response, so MHD_RESPMEM_PERSISTENT can use it without a copy.
    static const char kText[] = "Unauthorized\n";
    MHD_Response* answer = MHD_create_response_from_buffer(
        sizeof kText - 1, const_cast<char*>(kText), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    MHD_queue_basic_auth_fail_response(connection, "vantorel-exporter", answer);
    MHD_destroy_response(answer);
    m_handler.Answered(path, MHD_HTTP_UNAUTHORIZED);
    return false;
}

bool THttpServer::OnAccess(MHD_Connection* connection, const char* url, const char* method,
                           void** context) {
    // libmicrohttpd calls this first when the headers are in, then (after any body) once
    // more: a request is served from that second call, when it is whole, since an answer
    // queued earlier makes libmicrohttpd close the connection after it (no keep-alive).
    if (!*context) {
        // First call: only the record is made. The context holds a heap shared_ptr, so TCall can
        // outlive the connection for as long as respond or this function still uses it.
        auto call = std::make_shared<TCall>();
        call->Connection = connection;
        call->Server = this;
        call->Path = url ? url : "";
        *context = new std::shared_ptr<TCall>(std::move(call));
        return true;
    }
    // A copy, not a reference, so this call keeps its own hold on TCall until it returns.
    const std::shared_ptr<TCall> call = *static_cast<std::shared_ptr<TCall>*>(*context);
    // Started tells the call after a resume apart from the first real call.
    if (call->Started) {
        // Resumed: the answer has come.
        std::optional<THttpResponse> response;
        {
            std::lock_guard lock(call->Mutex);
            response = std::exchange(call->Response, std::nullopt);
        }
        // With nothing stored, nothing is queued and the connection is left as it is.
        return response ? Queue(connection, call->Path, *response) : true;
    }
    // Set before anything is queued, so every later call on this connection takes the branch
    // above.
    call->Started = true;

    const std::string verb = method ? method : "";
    // The method is checked before authentication, so a 405 goes out even without credentials.
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        THttpResponse refused = THttpResponse::Line(MHD_HTTP_METHOD_NOT_ALLOWED,
                                                    QStringLiteral("only GET and HEAD are served"));
        refused.Headers.emplace_back("Allow", "GET, HEAD");
        return Queue(connection, call->Path, refused);
    }
    // Authorized has already queued the 401; true keeps the connection so it can be sent.
    if (!Authorized(connection, call->Path))
        return true;

    THttpRequest request;
    request.Method = verb;
    request.Path = call->Path;
    // CollectArgument stops at the limit plus one, which leaves the handler to see that there are
    // too many.
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, &CollectArgument,
                                &request.Query);
    request.Accept = Header(connection, MHD_HTTP_HEADER_ACCEPT);
    if (const char* timeout = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                          "X-Prometheus-Scrape-Timeout-Seconds"))
        request.ScrapeTimeout = std::string(timeout);

    // respond holds only a weak_ptr, so a respond that comes after every strong holder is gone
    // returns at once and never keeps a TCall alive.
    const std::weak_ptr<TCall> weak = call;
    m_handler.Serve(request, [weak](THttpResponse response) {
        const std::shared_ptr<TCall> call = weak.lock();
        if (!call)
            return;
        std::lock_guard lock(call->Mutex);
        // Closed means libmicrohttpd has ended the connection, so it must not be resumed;
        // Responded makes a second respond a no-op.
        if (call->Closed || call->Responded)
            return;
        call->Responded = true;
        call->Response = std::move(response);
        // When respond runs inside Serve before OnAccess suspends, Suspended is still false. The
        // answer is only stored here, and OnAccess queues it directly.
        if (call->Suspended) {
            call->Suspended = false;
            // The count drops before the resume, which Stop's wait loop reads.
            call->Server->m_suspended.fetch_sub(1);
            MHD_resume_connection(call->Connection);
        }
    });

    std::optional<THttpResponse> now;
    {
        std::lock_guard lock(call->Mutex);
        // respond already ran, either inside Serve or on another thread before this lock was
        // taken.
        if (call->Responded) {
            now = std::exchange(call->Response, std::nullopt);
        } else {
            // Suspended under the lock: the answer, whenever it comes, resumes after this.
            call->Suspended = true;
            m_suspended.fetch_add(1);
            MHD_suspend_connection(connection);
        }
    }
    // After a suspension, true keeps the connection; libmicrohttpd calls OnAccess again once it is
    // resumed.
    return now ? Queue(connection, call->Path, *now) : true;
}

// Closed is set under the call's lock, so a concurrent respond either has finished its resume or
// sees Closed and stops. Deleting the holder releases only the connection's reference, so TCall
// lives while OnAccess or respond still holds one.
void THttpServer::OnCompleted(void** context) {
    if (!*context)
        return;
    auto* holder = static_cast<std::shared_ptr<TCall>*>(*context);
    {
        std::lock_guard lock((*holder)->Mutex);
        (*holder)->Closed = true;
    }
    delete holder;
    *context = nullptr;
}
