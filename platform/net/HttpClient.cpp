/*
 * Runs blocking HTTP requests through libcurl and maps its failures to faults for the user. post,
 * get and getToFile each fill a Transfer with the URL, headers, progress callback and optional
 * target file, then hand it to perform. perform checks the headers, loads the library, borrows the
 * thread's easy handle, sets the options, runs the transfer and turns the libcurl code into an
 * HttpResult. The callbacks receiveData, noteSending and reportProgress all receive the same
 * Transfer, and record in it what arrived, whether the request went out and whether the caller
 * aborted.
 */
#include "HttpClient.h"

#include "JsonReply.h"

#include <QSaveFile>

#include "CurlLibrary.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

// None and Other fall through to the generic text, so every value gives a non-empty string.
QString TransportFaultText(TransportFault fault)
{
    switch (fault) {
    case TransportFault::Refused:
        return QStringLiteral("服务器拒绝连接（服务器未启动或端口不对）");
    case TransportFault::Unreachable:
        return QStringLiteral("无法连接服务器（网络不通）");
    case TransportFault::TimedOut:
        return QStringLiteral("服务器响应超时");
    case TransportFault::NameNotResolved:
        return QStringLiteral("无法解析服务器地址");
    case TransportFault::Reset:
        return QStringLiteral("与服务器的连接中断");
    case TransportFault::BadAddress:
        return QStringLiteral("服务器地址无效");
    case TransportFault::WriteFailed:
        return QStringLiteral("无法保存收到的数据");
    case TransportFault::Aborted:
        return QStringLiteral("传输已取消");
    case TransportFault::None:
    case TransportFault::Other:
        break;
    }
    return QStringLiteral("网络通讯失败");
}

TransportFault TransportFaultOf(int curlCode, long osErrno)
{
    switch (CURLcode(curlCode)) {
    case CURLE_OK:
        return TransportFault::None;
    case CURLE_COULDNT_CONNECT:
        // libcurl reports refused and unreachable connects with one code; the socket's errno,
        // ECONNREFUSED when nothing listens on the port, splits them.
        return osErrno == ECONNREFUSED ? TransportFault::Refused : TransportFault::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return TransportFault::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransportFault::NameNotResolved;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return TransportFault::Reset;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return TransportFault::BadAddress;
    case CURLE_WRITE_ERROR:
        return TransportFault::WriteFailed;
    case CURLE_ABORTED_BY_CALLBACK:
        return TransportFault::Aborted;
    default:
        return TransportFault::Other;
    }
}

namespace {

// Atomic so that setting it and constructing a client on different threads do not race; each
// client copies it once, in its constructor.
std::atomic<int> standardResponseTimeoutMs{HttpClient::DefaultResponseTimeoutMs};

// Only called once a request has loaded the library.
const CurlLibrary &curl()
{
    return *Curl(nullptr);
}

// curl drops a header written "Name:"; "Name;" sends it with an empty value.
QByteArray headerLine(const HttpHeader &header)
{
    // e.g. {"X-Id", ""} becomes "X-Id;" and {"X-Id", "7"} becomes "X-Id: 7".
    return header.value.isEmpty() ? header.name + ';' : header.name + ": " + header.value;
}

// State of one call: perform fills it, and the libcurl callbacks read and update it through their
// userdata pointer, so it must outlive easy_perform.
struct Transfer {
    CURL *handle = nullptr;
    QByteArray url;
    const QByteArray *postBody = nullptr;   // null: GET
    HttpHeaders headers;
    const HttpProgress *progress = nullptr;
    QSaveFile *file = nullptr;              // null: the body is kept in memory
    QByteArray received;
    bool aborted = false;
    bool sent = false;                      // the connection stood and the request went out
};

// Called once the connection stands, just before the request is written to it.
int noteSending(void *userdata, char *, char *, int, int)
{
    static_cast<Transfer *>(userdata)->sent = true;
    return CURL_PREREQFUNC_OK;
}

// Room for the announced body and a JSON parser's padding behind it, so that the body grows
// without copies and its reply is read where it arrived. A body of unknown length grows as it
// comes.
void reserveAnnounced(Transfer &transfer)
{
    // Caps the reservation at 1 GiB, so a larger announced length reserves no more; anything
    // beyond that grows by appending.
    constexpr curl_off_t largestReserve = curl_off_t(1) << 30;
    curl_off_t length = -1;
    // Only a positive announced length reserves room: -1 means unknown, and 0 needs none.
    if (curl().easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        transfer.received.reserve(qsizetype(std::min(length, largestReserve)) + JsonPadding);
}

size_t receiveData(char *data, size_t size, size_t count, void *userdata)
{
    auto *transfer = static_cast<Transfer *>(userdata);
    const size_t bytes = size * count;
    try {
        // A short write returns 0, which libcurl treats as a write error; perform then reports it
        // as WriteFailed.
        if (transfer->file)
            return transfer->file->write(data, qint64(bytes)) == qint64(bytes) ? bytes : 0;
        // The buffer is empty only until the first chunk with data, so the reservation happens
        // once per transfer.
        if (transfer->received.isEmpty())
            reserveAnnounced(*transfer);
        transfer->received.append(data, qsizetype(bytes));
        return bytes;
    } catch (...) {
        return 0;   // makes curl end the transfer with a write error
    }
}

// libcurl passes the download total before the downloaded count, with the upload figures last; the
// upload figures are ignored, so the caller sees download progress only.
int reportProgress(void *userdata, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(userdata);
    try {
        // true lets the transfer go on. false or an exception marks it aborted and returns
        // nonzero, which makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
        if ((*transfer->progress)(qint64(received), qint64(total)))
            return 0;
    } catch (...) {
    }
    transfer->aborted = true;
    return 1;
}

// One deleter for both libcurl resources, chosen by overload, so that unique_ptr can hold either a
// handle or a header list.
struct CurlDeleter {
    void operator()(CURL *handle) const { curl().easy_cleanup(handle); }
    void operator()(curl_slist *list) const { curl().slist_free_all(list); }
};

// The transfer handle of one call: the one its thread keeps, reset, so that the connection it
// left open to a server serves the thread's next request there without a new connect; a fresh
// one for a call made while the kept one is busy (from inside a transfer's callback).
class TransferHandle {
public:
    TransferHandle()
    {
        // One per thread, created on the thread's first call and cleaned up when the thread ends;
        // busy marks it as lent to a call still in progress.
        thread_local Kept kept;
        if (!kept.busy) {
            if (!kept.handle)
                kept.handle.reset(curl().easy_init());
            if (kept.handle) {
                kept.busy = true;
                kept_ = &kept;
                handle_ = kept.handle.get();
                return;
            }
        }
        // easy_init may return null here too; perform checks get() and reports that case.
        fresh_.reset(curl().easy_init());
        handle_ = fresh_.get();
    }
    // The options go with the call: they point into its frame.
    ~TransferHandle()
    {
        if (!kept_)
            return;
        // Only the kept handle needs resetting; a fresh one is cleaned up by fresh_.
        curl().easy_reset(handle_);
        kept_->busy = false;
    }
    TransferHandle(const TransferHandle &) = delete;
    TransferHandle &operator=(const TransferHandle &) = delete;

    CURL *get() const { return handle_; }

private:
    struct Kept {
        std::unique_ptr<CURL, CurlDeleter> handle;
        bool busy = false;
    };

    Kept *kept_ = nullptr;
    std::unique_ptr<CURL, CurlDeleter> fresh_;
    CURL *handle_ = nullptr;
};

bool hasHeader(const HttpHeaders &headers, const char *name)
{
    for (const HttpHeader &header : headers)
        if (header.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Each early exit sets fault Other with a reason. Any exception after that, including bad_alloc
// from the header list, becomes a failed result that keeps only sent, so nothing is thrown to the
// caller.
HttpResult perform(const HttpClient &client, Transfer &transfer)
{
    HttpResult result;
    try {
        for (const HttpHeader &header : transfer.headers) {
            // Checked before the library is loaded, so a bad header fails without touching
            // libcurl.
            if (!IsSafeHeader(header)) {
                result.error = QStringLiteral("Invalid request header: ") + QString::fromUtf8(header.name);
                result.fault = TransportFault::Other;
                return result;
            }
        }
        QString loadError;
        const CurlLibrary *lib = Curl(&loadError);
        if (!lib) {
            result.error = loadError;
            result.fault = TransportFault::Other;
            return result;
        }
        // Takes the thread's kept handle, or a fresh one when a callback of an outer transfer on
        // this thread calls in again.
        const TransferHandle handle;
        if (!handle.get()) {
            result.error = QStringLiteral("Cannot create an HTTP transfer");
            result.fault = TransportFault::Other;
            return result;
        }
        std::unique_ptr<curl_slist, CurlDeleter> headerList;
        const auto appendHeader = [&headerList, lib](const QByteArray &line) {
            // Once the list has an entry, slist_append returns the head pointer already held, so
            // releasing first stops reset from freeing the list it just grew. On failure the old
            // list is still owned, and it is freed as the exception unwinds.
            curl_slist *longer = lib->slist_append(headerList.get(), line.constData());
            if (!longer)
                throw std::bad_alloc();
            headerList.release();
            headerList.reset(longer);
        };
        for (const HttpHeader &header : transfer.headers)
            appendHeader(headerLine(header));
        appendHeader("Expect:");   // no 100-continue round trip before the body
        // A header the client does not send is not sent: no "Accept: */*" nor form Content-Type of libcurl's own.
        if (transfer.postBody)
            for (const char *name : {"Accept", "Content-Type"})
                if (!hasHeader(transfer.headers, name))
                    appendHeader(QByteArray(name) + ':');

        // libcurl fills this on failure with a more specific message than easy_strerror; it must
        // stay alive until the handle is reset.
        char errorText[CURL_ERROR_SIZE] = {};
        CURL *h = handle.get();
        transfer.handle = h;
        lib->easy_setopt(h, CURLOPT_URL, transfer.url.constData());
        // A URL with any other scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which is reported as
        // BadAddress.
        lib->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        lib->easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        lib->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);   // time-outs without signals: safe on any thread
        lib->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(client.connectTimeout()));
        lib->easy_setopt(h, CURLOPT_TIMEOUT_MS, long(client.responseTimeout()));
        lib->easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
        lib->easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        lib->easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveData);
        lib->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        lib->easy_setopt(h, CURLOPT_PREREQFUNCTION, noteSending);
        lib->easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
        if (transfer.postBody) {
            lib->easy_setopt(h, CURLOPT_POST, 1L);
            // The explicit size sends the body as raw bytes, NULs included, instead of measuring
            // it as a C string. POSTFIELDS does not copy, so the body must outlive easy_perform;
            // post passes the caller's own.
            lib->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer.postBody->size()));
            lib->easy_setopt(h, CURLOPT_POSTFIELDS, transfer.postBody->constData());
        } else {
            // Redirects and the cookie engine apply only to GETs; a POST answered with a redirect
            // returns that reply as it is.
            lib->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
            lib->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            lib->easy_setopt(h, CURLOPT_COOKIEFILE, "");   // cookie engine for this call only
        }
        // Switched on only for a non-empty callback, so reportProgress never calls an empty
        // std::function.
        if (transfer.progress && *transfer.progress) {
            lib->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
            lib->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, reportProgress);
            lib->easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        }

        const CURLcode code = lib->easy_perform(h);
        long status = 0;
        // Read even on failure; the status stays 0 when no reply status arrived.
        lib->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        result.status = int(status);
        result.sent = transfer.sent;
        if (code != CURLE_OK) {
            long osErrno = 0;
            lib->easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
            // errno only matters to TransportFaultOf for a failed connect.
            result.fault = transfer.aborted ? TransportFault::Aborted : TransportFaultOf(code, osErrno);
            if (transfer.aborted)
                result.error = QStringLiteral("Transfer aborted");
            else
                result.error = QString::fromUtf8(errorText[0] ? errorText : lib->easy_strerror(code));
            return result;
        }
        result.ok = true;
        // Moved out so a large body is not copied; for getToFile it is empty, because the data
        // went to the file.
        result.body = std::move(transfer.received);
    } catch (const std::exception &e) {
        // Starts from an empty result, so a partly filled status or body is not reported.
        result = HttpResult{};
        result.sent = transfer.sent;
        result.error = QString::fromUtf8(e.what());
        result.fault = TransportFault::Other;
    } catch (...) {
        result = HttpResult{};
        result.sent = transfer.sent;
        result.error = QStringLiteral("Unexpected error in the HTTP transfer");
        result.fault = TransportFault::Other;
    }
    return result;
}

// Extra headers go after the standard ones without replacing any, so a name in both is sent twice.
HttpHeaders withExtra(const HttpHeaders &headers, const HttpHeaders &extra)
{
    HttpHeaders all = headers;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

} // namespace

// e.g. name "X-A" with value "1\r\nHost: x" is refused, as are an empty name and the name "A:B".
bool IsSafeHeader(const HttpHeader &header)
{
    const auto clean = [](const QByteArray &text) {
        return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
    };
    return !header.name.isEmpty() && !header.name.contains(':') && clean(header.name) && clean(header.value);
}

void HttpClient::setStandardResponseTimeout(int ms)
{
    standardResponseTimeoutMs = ms;
}

// Copies the standard time-out as it is now; later setStandardResponseTimeout calls do not change
// this client.
HttpClient::HttpClient()
    : responseTimeoutMs_(standardResponseTimeoutMs),
      headers_{
          {"Accept", "application/json;"},
          {"Accept-Charset", "UTF-8"},
          {"Accept-Encoding", "UTF-8"},   // sent as it is; no decompression is asked for
          {"Accept-Language", "zh-CN"},
          {"Content-Type", "application/json;UTF-8;"},
          {"User-Agent", "Embarcadero URI Client/1.0"},
      }
{
}

// Only the first match is updated; a new name is added at the end and is sent after the others.
void HttpClient::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (HttpHeader &header : headers_) {
        if (header.name.compare(name, Qt::CaseInsensitive) == 0) {
            header.value = value;
            return;
        }
    }
    headers_.push_back({name, value});
}

void HttpClient::removeHeader(const QByteArray &name)
{
    // Removes every header of that name, not only the first.
    std::erase_if(headers_, [&](const HttpHeader &h) { return h.name.compare(name, Qt::CaseInsensitive) == 0; });
}

HttpResult HttpClient::post(const QString &url, const QByteArray &body, const HttpHeaders &extraHeaders,
                            const HttpProgress &progress) const
{
    Transfer transfer;
    transfer.url = url.toUtf8();
    // Keeps only the addresses of body and progress; both belong to the caller and live until
    // perform returns.
    transfer.postBody = &body;
    transfer.headers = withExtra(headers_, extraHeaders);
    transfer.progress = &progress;
    return perform(*this, transfer);
}

HttpResult HttpClient::get(const QString &url, const HttpProgress &progress) const
{
    Transfer transfer;
    transfer.url = url.toUtf8();
    transfer.headers = headers_;
    transfer.progress = &progress;
    return perform(*this, transfer);
}

HttpResult HttpClient::getToFile(const QString &url, const QString &filePath, const HttpProgress &progress) const
{
    HttpResult result;
    try {
        // QSaveFile writes to a temporary file; only commit puts it at filePath, and cancelWriting
        // discards it.
        QSaveFile file(filePath);
        if (!file.open(QIODevice::WriteOnly)) {
            result.error = file.errorString();
            result.fault = TransportFault::WriteFailed;
            return result;
        }
        Transfer transfer;
        transfer.url = url.toUtf8();
        transfer.headers = headers_;
        transfer.progress = &progress;
        transfer.file = &file;
        result = perform(*this, transfer);
        // A completed exchange with an error status counts as a failure here, so an error page
        // never ends up at filePath.
        if (result.ok && result.status >= 400) {
            result.ok = false;
            result.error = QStringLiteral("HTTP status %1").arg(result.status);
            result.fault = TransportFault::Other;
        }
        if (!result.ok) {
            file.cancelWriting();
            return result;
        }
        if (!file.commit()) {
            result.ok = false;
            result.error = file.errorString();
            result.fault = TransportFault::WriteFailed;
        }
    } catch (...) {
        // Unlike perform's handlers, this leaves sent false.
        result = HttpResult{};
        result.error = QStringLiteral("Unexpected error while saving the download");
        result.fault = TransportFault::WriteFailed;
    }
    return result;
}
