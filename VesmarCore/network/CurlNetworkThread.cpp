#include "CurlNetworkThread.h"

#include <pthread.h>

#include <algorithm>
#include <limits>

namespace vesmar {

namespace {

using Clock = CurlTransfer::Clock;

// How long the thread may sleep: until curl's own next time-out or the first of the requests'
// own time limits; with neither, as long as it can.
int sleepMilliseconds(CURLM* multi, const std::vector<std::unique_ptr<CurlTransfer>>& transfers)
{
    using std::chrono::milliseconds;
    milliseconds wait(std::numeric_limits<int>::max());
    long curlWait = -1;
    if (curl_multi_timeout(multi, &curlWait) == CURLM_OK && curlWait >= 0)
        wait = std::min(wait, milliseconds(curlWait));
    const Clock::time_point now = Clock::now();
    for (const auto& transfer : transfers)
        wait = std::min(wait, std::max(milliseconds(0), std::chrono::ceil<milliseconds>(transfer->nextLimit() - now)));
    return static_cast<int>(wait.count());
}

} // namespace

CurlNetworkThread::CurlNetworkThread()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // A cancel anywhere wakes the thread, which then looks at its requests' tokens.
    cancels_ = CancellationToken::onEveryCancel([this] { wake(); });
    thread_ = std::thread([this] { run(); });
}

CurlNetworkThread::~CurlNetworkThread()
{
    if (thread_.joinable())
        stop();
}

void CurlNetworkThread::add(std::unique_ptr<CurlTransfer> transfer)
{
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    wake();
}

void CurlNetworkThread::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    cancels_.end();
}

void CurlNetworkThread::wake()
{
    std::lock_guard lock(mutex_);
    if (multi_)
        curl_multi_wakeup(multi_);
}

void CurlNetworkThread::run()
{
    pthread_setname_np(pthread_self(), "vesmar.network");
    std::vector<std::unique_ptr<CurlTransfer>> transfers;
    for (;;) {
        std::vector<std::unique_ptr<CurlTransfer>> arrived;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            arrived = std::exchange(incoming_, {});
            stopping = stopping_;
        }
        for (auto& transfer : arrived) {
            transfers.push_back(std::move(transfer));
            if (!stopping)
                transfers.back()->start(multi_);
        }
        if (stopping) {
            for (const auto& transfer : transfers)
                transfer->abandon();
            break;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CurlTransfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            if (transfer)
                transfer->transferEnded(message->data.result);
        }
        const Clock::time_point now = Clock::now();
        for (const auto& transfer : transfers)
            transfer->check(now);
        std::erase_if(transfers, [](const auto& transfer) { return transfer->finished(); });
        curl_multi_poll(multi_, nullptr, 0, sleepMilliseconds(multi_, transfers), nullptr);
    }
    transfers.clear();
    std::lock_guard lock(mutex_);
    curl_multi_cleanup(std::exchange(multi_, nullptr));
}

} // namespace vesmar
