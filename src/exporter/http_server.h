#pragma once
// The exporter's HTTP side on libmicrohttpd: its own thread pool, its own HTTP parsing, its
// TLS and basic authentication. This file only hands requests to a handler and its answers
// back, without a thread waiting for them:
//
// the handler gets each request with a respond function it may call at once or later from
// any thread (the probe engine's). A request without an answer yet is suspended in
// libmicrohttpd (no thread waits, no socket is read) and resumed when the answer comes.
//
// Bounded: connections (count, idle time-out, memory for the request line and headers, where
// libmicrohttpd itself answers an over-long URL or header with a 4xx), query arguments, and
// methods (GET and HEAD; anything else gets 405).

#include "exporter/basic_auth.h"
#include "exporter/probe_query.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;

struct THttpRequest {
    std::string Method; // GET or HEAD
    std::string Path;
    std::vector<TQueryArgument> Query; // at most kMaxQueryArguments + 1 (then too many)
    std::string Accept;
    std::optional<std::string> ScrapeTimeout; // X-Prometheus-Scrape-Timeout-Seconds
};

struct THttpResponse {
    int Status = 200;
    std::string ContentType = "text/plain; charset=utf-8";
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;

    // A status with one line of text.
    static THttpResponse Line(int status, const QString& text);
};

using THttpRespond = std::function<void(THttpResponse response)>;

class THttpHandler {
public:
    virtual ~THttpHandler() = default;
    // Must call `respond` exactly once, now or later, on any thread.
    virtual void Serve(const THttpRequest& request, THttpRespond respond) = 0;
    // Every answer that went out (including those the server gave itself: 401, 405).
    virtual void Answered(std::string_view path, int status) { (void)path, (void)status; }
};

struct THttpSettings {
    quint32 Address = 0x7F000001; // host byte order
    quint16 Port = 9797;          // 0: any free port (Port() tells which)
    QByteArray CertPem;           // both empty: plain HTTP
    QByteArray KeyPem;
    std::shared_ptr<TBasicAuth> Auth; // null or disabled: no authentication
    int Threads = 2;
    int ConnectionLimit = 512;
    int IdleTimeoutSeconds = 10;
    size_t ConnectionMemory = 64 * 1024; // request line and headers of one connection
};

class THttpServer {
public:
    THttpServer(THttpSettings settings, THttpHandler& handler);
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Binds and starts serving. Throws EError with the reason when it cannot.
    void Start();
    quint16 Port() const { return m_port; }
    // Stops taking new connections; requests already in are still answered.
    void StopAccepting();
    // Waits (at most `waitMs`) for the answers of suspended requests, then ends every
    // connection and the threads.
    void Stop(int waitMs = 2000);

    // Requests waiting for their answer right now.
    int Suspended() const { return m_suspended.load(); }

    // libmicrohttpd's callbacks (through plain functions of the implementation).
    bool OnAccess(MHD_Connection* connection, const char* url, const char* method, void** context);
    void OnCompleted(void** context);

private:
    struct TCall;
    bool Queue(MHD_Connection* connection, const std::string& path, const THttpResponse& response);
    bool Authorized(MHD_Connection* connection, const std::string& path);

    THttpSettings m_settings;
    THttpHandler& m_handler;
    MHD_Daemon* m_daemon = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_suspended{0};
    bool m_accepting = false;
};
