// A Publisher's connection: each attempt driven by hand so a refusal comes
// back with its reason; connect() waits for the first, then a thread of the
// publisher's own keeps the connection and, whatever ended it or failed,
// tries again with the back-off until finish().
#include "Publisher.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace mqtt {

namespace {

constexpr int kAttemptMs = 10000; // how long one background attempt waits for the broker's answer
constexpr int kLoopSliceMs = 200; // the longest a wait on the socket holds off finish()

std::string loopProblem(int rc, int error, bool tls)
{
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        if (error == 0)
            return tls ? "the connection ended during the TLS handshake (does the port speak TLS?)"
                       : "the connection ended before the broker answered";
        return std::strerror(error);
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return "the TLS handshake failed (is the broker's certificate signed by the CA of --tls-ca, and "
               "does the port speak TLS?)";
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_PROTOCOL:
        return tls ? "the broker closed the connection during the TLS handshake"
                   : "the broker closed the connection before accepting it (a TLS port? use mqtts://)";
    default:
        return mosquitto_strerror(rc);
    }
}

// A socket whose connect failed: it reports a hang-up, and has no peer.
bool neverConnected(int fd)
{
    if (fd < 0)
        return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLHUP | POLLERR)))
        return false;
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0 && errno == ENOTCONN;
}

} // namespace

std::string Publisher::attempt(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::lock_guard lock(m);
        connackCode = -1;
    }
    // Driven by hand until the broker answers, so a refusal comes back with its reason.
    errno = 0;
    int rc = mosquitto_connect_async(client, s.broker.host.c_str(), s.broker.port, kKeepAliveSeconds);
    std::string problem;
    if (rc != MOSQ_ERR_SUCCESS) {
        problem = loopProblem(rc, errno, s.broker.tls);
    } else {
        int hangUps = 0;
        for (;;) {
            {
                std::lock_guard lock(m);
                if (connackCode >= 0 || stopping)
                    break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                problem = "no answer within " + std::to_string((timeoutMs + 999) / 1000) + " s";
                break;
            }
            errno = 0;
            rc = mosquitto_loop(client, int(left < 100 ? left : 100), 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                std::lock_guard lock(m);
                if (connackCode < 0) {
                    problem = loopProblem(rc, errno, s.broker.tls);
                    break;
                }
            }
            // Under TLS a refused TCP connection is not reported by the loop, which
            // then finds the dead socket ready at once, over and over: seen here,
            // once the loop has had rounds enough to report a closing of its own.
            if (neverConnected(mosquitto_socket(client)) && ++hangUps >= 3) {
                problem = "the connection could not be made (refused or unreachable)";
                break;
            }
        }
    }
    std::lock_guard lock(m);
    if (problem.empty() && stopping && connackCode < 0)
        problem = "stopped";
    if (problem.empty() && connackCode != 0)
        problem = connackCode == 4 || connackCode == 5
                      ? std::string(mosquitto_connack_string(connackCode)) + " (check the user and password)"
                      : mosquitto_connack_string(connackCode);
    lastProblem = problem;
    return problem;
}

std::string Publisher::connect(int timeoutMs)
{
    const std::string where = "cannot connect to " + s.broker.shown() + ": ";
    if (!client)
        return where + "libmosquitto could not make a client";
    const std::string problem = attempt(timeoutMs);
    startRunner(problem.empty(), false);
    return problem.empty() ? std::string() : where + problem;
}

void Publisher::start()
{
    if (client)
        startRunner(false, true);
}

void Publisher::startRunner(bool connectedNow, bool tryFirst)
{
    if (runner.joinable())
        return;
    {
        std::lock_guard lock(m);
        if (stopping)
            return;
    }
    runner = std::thread([this, connectedNow, tryFirst] { run(connectedNow, tryFirst); });
}

void Publisher::run(bool connectedNow, bool tryFirst)
{
    unsigned delay = kReconnectDelayMin;
    bool up = connectedNow;
    bool waitFirst = !connectedNow && !tryFirst;
    for (;;) {
        if (!up) {
            if (waitFirst) {
                std::unique_lock lock(m);
                if (changed.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping; }))
                    return;
                delay = delay * 2 > kReconnectDelayMax ? kReconnectDelayMax : delay * 2;
            }
            waitFirst = true;
            if (!attempt(kAttemptMs).empty()) {
                std::function<void(bool)> tell;
                {
                    std::lock_guard lock(m);
                    if (stopping)
                        return;
                    tell = listener;
                }
                if (tell)
                    tell(false); // the reason is in problem()
                continue;
            }
            delay = kReconnectDelayMin;
        }
        up = false;
        keep();
        std::lock_guard lock(m);
        if (stopping)
            return;
    }
}

void Publisher::keep()
{
    for (;;) {
        if (mosquitto_loop(client, kLoopSliceMs, 1) != MOSQ_ERR_SUCCESS)
            return; // lost (onDisconnect has said so), or closed by finish()
        std::lock_guard lock(m);
        if (abandoning)
            return;
    }
}

std::string Publisher::problem() const
{
    std::lock_guard lock(m);
    return isConnected ? std::string() : lastProblem;
}

} // namespace mqtt
