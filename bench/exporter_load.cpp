// Load for bench/exporter_bench.sh: scrapes an exporter's probe endpoint for every target of a
// list, as Prometheus would (one kept-alive HTTP/1.1 connection per scraper, one scrape after
// the other on it), with JOBS scrapers at once and PASSES passes over the list, and prints
//   probes N ok M failed F wall_s S median_ms X p95_ms Y
// A scrape is ok when the answer is 200 and its body holds EXPECT. Loopback only; every
// request waits at most 30 s.
//
//   exporter_load PORT PATH_TEMPLATE TARGETS_FILE JOBS PASSES EXPECT
// PATH_TEMPLATE holds {target} and {module}, replaced by each line's two words
// ("127.0.1.1:16100 vantorel_1").

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Budget for reading one answer, counted from the start of Read. Every Fill in that Read shares
// the same deadline, so a slow trickle of bytes cannot stretch a request past 30 s.
constexpr int kRequestTimeoutMs = 30000;

class TConnection {
public:
    // No socket is opened here; the first Get connects.
    explicit TConnection(int port) : m_port(port) {}
    ~TConnection() { Close(); }

    // One GET; true with the status and body when an answer came.
    bool Get(const std::string& target, int& status, std::string& body) {
        // At most two tries. The first may run on a kept-alive socket that the server has already
        // closed. The second always starts on a fresh connection, because Close left m_fd at -1.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A failed connect ends the GET at once, without the second try.
            if (m_fd < 0 && !Connect())
                return false;
            const std::string request = "GET " + target +
                                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: "
                                        "exporter_load\r\nAccept: text/plain\r\n\r\n";
            // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising
            // SIGPIPE. A short send also counts as a failed try.
            if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size()) &&
                Read(status, body))
                return true;
            Close(); // a kept-alive connection the server closed meanwhile: once more
        }
        return false;
    }

private:
    // Opens a blocking TCP socket to loopback. On any failure the socket is closed and m_fd is
    // left at -1.
    bool Connect() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(0x7F000001);
        if (m_fd < 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Close();
            return false;
        }
        // TCP_NODELAY sends the small request at once instead of holding it back under Nagle's
        // algorithm.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A new connection starts with no leftover bytes from the old one.
        m_buffer.clear();
        return true;
    }

    // Can be called repeatedly. With no socket open it only resets m_fd and drops the buffered
    // bytes.
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_buffer.clear();
    }

    // More bytes into the buffer; false at the end or the time-out.
    bool Fill(const Clock::time_point& until) {
        // The milliseconds left until the shared deadline. Once the deadline has passed this is
        // zero or negative, and Fill fails without polling.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        pollfd p{m_fd, POLLIN, 0};
        // poll returns 0 on a time-out and -1 on an error, and both end the read.
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return false;
        char chunk[65536];
        // recv returns 0 when the peer has closed the connection, and a negative value on an
        // error; in both cases no bytes are added.
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    // Parses one HTTP/1.1 answer from m_buffer, calling Fill until enough bytes are there. The
    // head ends at the first blank line. The body is framed by Content-Length, by chunked
    // encoding, or by the server closing the connection. Bytes past the answer stay buffered for
    // the next one.
    bool Read(int& status, std::string& body) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!Fill(until))
                return false;
        std::string head = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 4);
        // The status is parsed from after the first space. For example, "HTTP/1.1 200 OK" has its
        // first space at offset 8, and atoi of "200 OK" gives 200.
        status = std::atoi(head.c_str() + head.find(' ') + 1);
        // The head is lowercased after the status is read, so header names match in any case. The
        // matches below still need exactly one space after the colon.
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Noted before the body is read, so that the socket is dropped after an answer whose
        // server announced it would close.
        const bool close = head.find("connection: close") != std::string::npos;
        body.clear();
        if (const size_t at = head.find("content-length:"); at != std::string::npos) {
            // 15 is the length of "content-length:", and strtoul skips the spaces after it. For
            // example, "content-length: 1234" gives 1234.
            const size_t length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
            while (m_buffer.size() < length)
                if (!Fill(until))
                    return false;
            body = m_buffer.substr(0, length);
            m_buffer.erase(0, length);
        } else if (head.find("transfer-encoding: chunked") != std::string::npos) {
            for (;;) {
                size_t line;
                while ((line = m_buffer.find("\r\n")) == std::string::npos)
                    if (!Fill(until))
                        return false;
                // Each chunk begins with its size in hex. For example, "1a3\r\n" gives 419,
                // because strtoul stops at the CR.
                const size_t size = std::strtoul(m_buffer.c_str(), nullptr, 16);
                // The loop waits for the size line, its CRLF, the chunk data and the CRLF that
                // closes the chunk.
                while (m_buffer.size() < line + 2 + size + 2)
                    if (!Fill(until))
                        return false;
                body.append(m_buffer, line + 2, size);
                m_buffer.erase(0, line + 2 + size + 2);
                // A chunk of size zero ends the body.
                if (size == 0)
                    break;
            }
        } else {
            // With neither header, the body runs until the server closes the connection. Fill
            // fails on a close and also on the deadline, and either way the bytes read so far are
            // returned as the answer.
            while (Fill(until)) {
            }
            body.swap(m_buffer);
            // The connection cannot carry another answer, so the next Get connects again.
            Close();
            return true;
        }
        if (close)
            Close();
        return true;
    }

    // m_fd is -1 whenever no socket is open; Get and Close both rely on this.
    int m_port;
    int m_fd = -1;
    std::string m_buffer;
};

// Replaces every occurrence of from. The search resumes after the inserted text, so a replacement
// that itself contains from is not replaced again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

int main(int argc, char* argv[]) {
    // The exit status is 2 for a usage or input error, 1 when any scrape failed, and 0 when all
    // scrapes were ok.
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: exporter_load PORT PATH_TEMPLATE TARGETS_FILE JOBS PASSES EXPECT\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string pathTemplate = argv[2];
    // A non-numeric argument gives 0 from atoi, which clamps to 1. For example, JOBS "x" runs one
    // scraper.
    const int jobs = std::clamp(std::atoi(argv[4]), 1, 256);
    const int passes = std::clamp(std::atoi(argv[5]), 1, 100);
    const std::string expect = argv[6];
    std::vector<std::string> paths;
    std::ifstream file(argv[3]);
    // Each line gives a target word and an optional module word; a missing module leaves {module}
    // empty. Lines with no words are skipped.
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string target, module;
        if (words >> target) {
            words >> module;
            paths.push_back(Replace(Replace(pathTemplate, "{target}", target), "{module}", module));
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "exporter_load: no targets in %s\n", argv[3]);
        return 2;
    }
    // For example, 50 targets over 3 passes make 150 scrapes, indexed 0 to 149.
    const size_t total = paths.size() * static_cast<size_t>(passes);
    // One slot per scrape index. Each index is handed to exactly one thread, so the writes need no
    // lock.
    std::vector<double> latencies(total, 0);
    // A shared counter hands out indices. A thread stops once the counter passes total.
    std::atomic<size_t> next{0};
    std::atomic<size_t> ok{0};
    std::atomic<size_t> failed{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) {
        // Captures by reference, which holds because every thread is joined before the locals go
        // out of scope.
        threads.emplace_back([&] {
            TConnection connection(port);
            int status = 0;
            std::string body;
            for (size_t i = next++; i < total; i = next++) {
                const Clock::time_point sent = Clock::now();
                // i modulo the number of paths walks the list once per pass. With 50 paths,
                // indices 0 to 49 form pass one and 50 to 99 form pass two.
                const bool answered = connection.Get(paths[i % paths.size()], status, body);
                // Failed scrapes are timed too. The time includes any reconnect and the second
                // try.
                latencies[i] =
                    std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                if (answered && status == 200 && body.find(expect) != std::string::npos)
                    ++ok;
                else
                    ++failed;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Wall time runs from before the first thread starts to after the last join.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    // total is at least 1, because the list is not empty and passes is at least 1. For example,
    // with 150 scrapes the median is the mean of sorted slots 74 and 75.
    const double median =
        total % 2 ? latencies[total / 2] : (latencies[total / 2 - 1] + latencies[total / 2]) / 2;
    // For example, with 150 scrapes the index is 142, and with 1 scrape it is 0; the min keeps the
    // index within the vector.
    const double p95 = latencies[std::min(total - 1, total * 95 / 100)];
    std::printf("probes %zu ok %zu failed %zu wall_s %.3f median_ms %.3f p95_ms %.3f\n", total,
                ok.load(), failed.load(), wall, median, p95);
    return failed.load() == 0 ? 0 : 1;
}
