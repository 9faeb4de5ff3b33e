// The HTTP server on libmicrohttpd in-process, with a handler of the test's: answers given at
// once and later from another thread, what it refuses itself, bounded requests, a client too
// slow to finish its request, basic authentication and TLS (a test certificate for 127.0.0.1
// in data/, valid until 2126, made for these tests only).

#include "http_client.h"

#include "exporter/http_server.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using TestSupport::HttpExchange;
using TestSupport::HttpGet;
using TestSupport::HttpReply;

// "secret" at cost 4.
const QByteArray kSecretHash = "$2b$04$h8qFHdI8bYGcMWG4QgtDd.17Edq40B7Q4fC1rbRE05sMz8B/NWThK";

// Records what the server passed for the last request, along with every status reported through
// Answered. It answers "/" with 200 and other paths with 404, answers "/later" from a thread of
// its own after 200 ms, and answers "/twice" twice.
class TTestHandler : public THttpHandler {
public:
    // Joins every delayed-answer thread before the handler goes away; the fixture declares the
    // handler before the server, so the server is destroyed first.
    ~TTestHandler() override {
        for (std::thread& t : m_threads)
            t.join();
    }

    // Called on the server's threads, several at once.
    void Serve(const THttpRequest& request, THttpRespond respond) override {
        // A single mutex guards the recorded fields and m_threads, since Serve runs on several
        // server threads at once.
        std::lock_guard lock(m_mutex);
        LastQuery = static_cast<int>(request.Query.size());
        LastAccept = request.Accept;
        // "-" stands for a request that had no scrape-timeout header.
        LastTimeout = request.ScrapeTimeout.value_or("-");
        if (request.Path == "/later") {
            // Answered from another thread a moment later: no thread of the server waits.
            m_threads.emplace_back([respond] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                respond(THttpResponse::Line(200, QStringLiteral("later")));
            });
            return;
        }
        if (request.Path == "/twice") {
            respond(THttpResponse::Line(200, QStringLiteral("first")));
            // The second call checks that a later answer is ignored: the test expects status 200
            // and body "first".
            respond(THttpResponse::Line(500, QStringLiteral("second")));
            return;
        }
        // The body is the method and path, e.g. "GET /"; the tests expect it followed by a
        // newline.
        respond(THttpResponse::Line(request.Path == "/" ? 200 : 404,
                                    QString::fromStdString(request.Method + " " + request.Path)));
    }
    void Answered(std::string_view path, int status) override {
        std::lock_guard lock(m_mutex);
        // Answered is also called for answers the server gives itself, such as 401, which the
        // authentication test counts here.
        Answers.emplace_back(std::string(path), status);
    }

    // LastQuery is atomic so the tests can read it without taking m_mutex; it stays at -1 until a
    // request arrives.
    std::atomic<int> LastQuery{-1};
    std::string LastAccept;
    std::string LastTimeout;
    // Public so a test can lock it before reading Answers.
    std::mutex m_mutex;
    std::vector<std::pair<std::string, int>> Answers;

private:
    std::vector<std::thread> m_threads;
};

class HttpServer : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which is read back through Port(). The one-second
    // idle timeout keeps the slow-client test short.
    void Start(THttpSettings settings = {}) {
        settings.Port = 0;
        settings.IdleTimeoutSeconds = 1;
        server = std::make_unique<THttpServer>(settings, handler);
        ASSERT_NO_THROW(server->Start());
        ASSERT_NE(server->Port(), 0);
    }
    // Stopping in TearDown ends the server even when an assertion fails partway through a test.
    void TearDown() override {
        if (server)
            server->Stop();
    }

    TTestHandler handler;
    std::unique_ptr<THttpServer> server;
};

TEST_F(HttpServer, AnswersAtOnceOrLaterWithoutAThreadWaiting) {
    Start();
    // The query "a=1&b=%20x&c" holds three arguments, counting "c", which has no value; hence
    // LastQuery is 3.
    HttpReply reply = HttpGet(server->Port(), "/?a=1&b=%20x&c",
                              {{"Accept", "application/openmetrics-text"},
                               {"X-Prometheus-Scrape-Timeout-Seconds", "4.5"}});
    EXPECT_EQ(reply.Status, 200) << reply.Error.toStdString();
    EXPECT_EQ(reply.Body, "GET /\n");
    EXPECT_EQ(reply.Headers.value("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(handler.LastQuery.load(), 3);
    EXPECT_EQ(handler.LastAccept, "application/openmetrics-text");
    EXPECT_EQ(handler.LastTimeout, "4.5");

    // Several requests waiting at once on a server of two threads.
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    // Each /later answer arrives 200 ms later from the handler's own thread. Suspended() returning
    // 0 afterwards shows that no connection is left waiting.
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            if (HttpGet(server->Port(), "/later").Body == "later\n")
                ++answered;
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(answered.load(), 8);
    EXPECT_EQ(server->Suspended(), 0);

    reply = HttpGet(server->Port(), "/twice");
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "first\n") << "only the first answer counts";
    EXPECT_EQ(HttpGet(server->Port(), "/nothing").Status, 404);
}

TEST_F(HttpServer, RefusesWhatItDoesNotServeWithA4xx) {
    Start();
    // A 64 KiB target is meant to exceed the server's request limits, so any status in a 4xx range
    // is accepted rather than one exact code.
    const QByteArray longTarget = "/?target=" + QByteArray(64 * 1024, '1');
    const struct {
        const char* what;
        QByteArray request;
        int lowest, highest;
    } cases[] = {
        {"POST", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405, 405},
        {"DELETE", "DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405, 405},
        {"over-long URL", "GET " + longTarget + " HTTP/1.1\r\nHost: x\r\n\r\n", 400, 499},
        {"over-long header",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n", 400,
         499},
        {"many headers",
         "GET / HTTP/1.1\r\nHost: x\r\n" + QByteArray("X-A: b\r\n").repeated(5000) + "\r\n", 400,
         499},
        {"no request line", "\x01\x02\x03 garbage\r\n\r\n", 400, 499},
    };
    for (const auto& c : cases) {
        const HttpReply reply = HttpExchange(server->Port(), c.request, 5000);
        EXPECT_GE(reply.Status, c.lowest) << c.what << " " << reply.Error.toStdString();
        EXPECT_LE(reply.Status, c.highest) << c.what;
    }
    // PUT, like POST and DELETE, is refused; the Allow header names the two methods that are
    // served.
    const HttpReply refused = HttpExchange(server->Port(), "PUT / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(refused.Headers.value("allow"), "GET, HEAD");
    EXPECT_EQ(refused.Body, "only GET and HEAD are served\n");
    // Too many query arguments reach the handler as one more than allowed, never all.
    // (Some nine hundred and more do not fit the connection's memory: libmicrohttpd then
    // closes the connection without an answer.)
    QByteArray many = "/?";
    // Two hundred pairs such as "a0=1&" exceed kMaxQueryArguments while staying below the count at
    // which libmicrohttpd drops the connection.
    for (int i = 0; i < 200; ++i)
        many += "a" + QByteArray::number(i) + "=1&";
    EXPECT_EQ(HttpGet(server->Port(), many).Status, 200);
    EXPECT_EQ(handler.LastQuery.load(), kMaxQueryArguments + 1);
    // And it still serves.
    EXPECT_EQ(HttpGet(server->Port(), "/").Status, 200);
}

TEST_F(HttpServer, AClientTooSlowToFinishItsRequestIsDisconnected) {
    Start();
    // Half a request, then nothing: the idle time-out (one second here) ends the connection.
    const HttpReply reply = HttpExchange(server->Port(), "GET / HTTP/1.1\r\nHost:", 10000);
    EXPECT_TRUE(reply.Closed) << reply.Status << " " << reply.Error.toStdString();
    EXPECT_EQ(HttpGet(server->Port(), "/").Status, 200);
}

TEST_F(HttpServer, BasicAuthenticationGuardsEveryPath) {
    THttpSettings settings;
    settings.Auth = std::make_shared<TBasicAuth>(
        std::map<QString, QByteArray>{{QStringLiteral("prometheus"), kSecretHash}});
    Start(settings);
    // Basic credentials are "user:password" in base64. The bad variant changes the password and
    // the unknown variant changes the user.
    const QByteArray good = "Basic " + QByteArray("prometheus:secret").toBase64();
    const QByteArray bad = "Basic " + QByteArray("prometheus:guess").toBase64();
    const QByteArray unknown = "Basic " + QByteArray("grafana:secret").toBase64();
    HttpReply reply = HttpGet(server->Port(), "/");
    EXPECT_EQ(reply.Status, 401);
    EXPECT_TRUE(
        reply.Headers.value("www-authenticate").startsWith("Basic realm=\"vantorel-exporter\""));
    EXPECT_EQ(HttpGet(server->Port(), "/", {{"Authorization", bad}}).Status, 401);
    EXPECT_EQ(HttpGet(server->Port(), "/", {{"Authorization", unknown}}).Status, 401);
    // "!!!" is not valid base64, so the request is refused like one with a wrong password.
    EXPECT_EQ(HttpGet(server->Port(), "/", {{"Authorization", "Basic !!!"}}).Status, 401);
    EXPECT_EQ(HttpGet(server->Port(), "/", {{"Authorization", good}}).Status, 200);
    EXPECT_EQ(HttpGet(server->Port(), "/later", {{"Authorization", good}}).Status, 200);
    std::lock_guard lock(handler.m_mutex);
    int refused = 0;
    for (const auto& [path, status] : handler.Answers)
        refused += status == 401 ? 1 : 0;
    // Four 401s: no header, wrong password, unknown user and malformed base64. The two good
    // requests are not among them.
    EXPECT_EQ(refused, 4);
}

TEST_F(HttpServer, ServesTlsWithTheCertificateGiven) {
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed (scripts/install-deps.sh installs it)";
    const QString data = QStringLiteral(VANTOREL_SOURCE_DIR "/tests/exporter/data/");
    QFile cert(data + QStringLiteral("exporter-test.crt"));
    QFile key(data + QStringLiteral("exporter-test.key"));
    ASSERT_TRUE(cert.open(QIODevice::ReadOnly));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    THttpSettings settings;
    // The trailing NUL makes each PEM buffer usable as a C string.
    settings.CertPem = cert.readAll() + '\0';
    settings.KeyPem = key.readAll() + '\0';
    Start(settings);
    QProcess run;
    run.start(curl, {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("10"),
                     QStringLiteral("--cacert"), data + QStringLiteral("exporter-test.crt"),
                     QStringLiteral("https://127.0.0.1:%1/").arg(server->Port())});
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(run.readAllStandardOutput(), "GET /\n");
    // Plain HTTP to the TLS port gets no page.
    EXPECT_NE(HttpGet(server->Port(), "/", {}, 3000).Body, "GET /\n");
}

// A second server on the port the first one holds must throw an EError whose message names that
// port.
TEST_F(HttpServer, APortInUseIsSaidPlainly) {
    Start();
    THttpSettings settings;
    // Unlike Start(), this keeps the first server's port instead of 0.
    settings.Port = server->Port();
    THttpServer second(settings, handler);
    try {
        second.Start();
        FAIL() << "a second server took the same port";
    } catch (const EError& error) {
        EXPECT_TRUE(error.Message().startsWith(
            QStringLiteral("cannot listen on TCP port %1: ").arg(server->Port())))
            << error.Message().toStdString();
    }
}

} // namespace
