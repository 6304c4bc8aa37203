#pragma once

#include "base/Tasks.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vesmar {

// One request as the network thread drives it. Every call comes on the network thread; the
// transfer's easy handle carries the transfer as its CURLOPT_PRIVATE.
class CurlTransfer {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~CurlTransfer() = default;
    // Adds its easy handle to the thread's multi handle, or ends at once.
    virtual void start(CURLM* multi) = 0;
    // Cancellation and the request's own time limits.
    virtual void check(Clock::time_point now) = 0;
    // The easy handle's transfer ended with this result.
    virtual void transferEnded(CURLcode code) = 0;
    // Ends the request still under way as the transport shuts down.
    virtual void abandon() = 0;
    virtual bool finished() const = 0;
    // When the request's own time limits next need a look.
    virtual Clock::time_point nextLimit() const = 0;
};

// The network thread and its multi handle, made on first use and ended by stop. The thread
// sleeps until something happens: a socket of a transfer is ready, curl's own next time-out or a
// request's own time limit comes, or it is woken (a request sent, a cancel, the shut-down).
class CurlNetworkThread {
public:
    CurlNetworkThread();
    ~CurlNetworkThread();
    CurlNetworkThread(const CurlNetworkThread&) = delete;
    CurlNetworkThread& operator=(const CurlNetworkThread&) = delete;

    void add(std::unique_ptr<CurlTransfer> transfer);
    // Ends every request as cancelled and the thread with them.
    void stop();

private:
    void wake();
    void run();

    std::mutex mutex_;
    std::vector<std::unique_ptr<CurlTransfer>> incoming_;
    bool stopping_ = false;
    CURLM* multi_ = nullptr;
    CancellationToken::Listening cancels_;
    std::thread thread_;
};

} // namespace vesmar
