#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Connections that hostile clients hold open against a server on a loopback port, spread over
// source addresses, on a thread of their own for as long as the object lives. Whatever the
// server closes is opened again within a few milliseconds, as an attacker's would be; a
// connection the server answers (a refusal) sends nothing more.
class HostileCrowd {
public:
    enum class Kind {
        Idle,             // connects and sends nothing
        SlowHead,         // a request line, then one header line every interval
        UnfinishedBody,   // a whole head, then all of its body but the last byte
        PacedBody,        // a whole head, then its body at bytesPerSecond, a part every interval, never the last byte
    };
    struct Plan {
        Kind kind = Kind::Idle;
        int connections = 0;
        std::vector<QByteArray> sources;   // loopback addresses, taken in turn
        std::chrono::milliseconds interval{2000};
        qint64 bodyLength = 1000;
        qint64 bytesPerSecond = 0;
    };

    // The addresses 127.0.0.first to 127.0.0.last.
    static std::vector<QByteArray> loopbackRange(int first, int last);

    HostileCrowd(int port, Plan plan);
    ~HostileCrowd();
    HostileCrowd(const HostileCrowd &) = delete;
    HostileCrowd &operator=(const HostileCrowd &) = delete;

    int open() const { return open_; }                   // connections established now
    qint64 opened() const { return opened_; }            // connections established in all
    int holding() const { return holding_; }             // open ones that sent all they send, unanswered
    int decided() const { return decided_; }             // planned connections that sent all or were answered once
    // Waits until count connections have been established in all; false when time runs out.
    bool waitUntilOpened(qint64 count, std::chrono::milliseconds timeout) const;

private:
    struct Member;
    void run();
    void connect(Member &m, int slot);
    void drop(Member &m);
    void decide(Member &m);
    void sendPending(Member &m, int slot);
    void watchReadsOnly(const Member &m, int slot);
    void onEvent(int slot, uint32_t events);
    void trickle();

    const int port_;
    const Plan plan_;
    int epollFd_ = -1;
    std::vector<Member> members_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::atomic<qint64> opened_{0};
    std::atomic<int> holding_{0};
    std::atomic<int> decided_{0};
    std::thread thread_;
};
