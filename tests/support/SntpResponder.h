#pragma once

#include <QDateTime>

#include <atomic>
#include <mutex>
#include <thread>

// An SNTP server on a free loopback UDP port for tests: it answers every request with the
// time it was given, or stays silent.
class SntpResponder {
public:
    enum class Behaviour { Answer, Silent, KissOfDeath };

    SntpResponder();
    ~SntpResponder();
    SntpResponder(const SntpResponder &) = delete;
    SntpResponder &operator=(const SntpResponder &) = delete;

    bool isListening() const { return fd_ >= 0; }
    quint16 port() const { return port_; }

    void setServerTime(const QDateTime &utc);
    void setBehaviour(Behaviour behaviour) { behaviour_ = behaviour; }
    int requestsSeen() const { return requests_; }

private:
    void serve();

    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<Behaviour> behaviour_{Behaviour::Answer};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    QDateTime serverTime_;
    std::thread thread_;
};
