/*
 * Speaks to an ONVIF device service over HTTP or HTTPS through libcurl. Each Client operation
 * builds a SOAP body and hands it to Call, which stamps a WS-Security header with the device's
 * clock (an offset learned from GetSystemDateAndTime and kept per URL under mutex_). The request
 * then goes through PostEnvelope, PostWithChallenge and Post, and ReadSoapAnswer and CheckReply
 * turn the HTTP answer into a Result before a Parse function fills the caller's output. Firmware
 * goes either by StartFirmwareUpgrade followed by a streamed POST to the address the device names,
 * or, when the device faults with ActionNotSupported or NotImplemented, as an MTOM multipart
 * UpgradeSystemFirmware. Body and Transfer connect the curl callbacks to the outgoing bytes, the
 * answer buffer, progress and the stop flag.
 */
#include "vla/onvif/client.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "vla/onvif/xml.h"

namespace vla::onvif {
namespace {

using namespace std::chrono_literals;

// Caps both what OnWrite collects and what ReadSoapAnswer parses; the "larger than 1 MiB" message
// in Post must match it.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;
// OpenImage refuses larger images. At the default 64 KiB/s minimum rate, a 1 GiB image gives
// UploadBound 60 s + 16384 s.
constexpr std::uint64_t kMaxImageBytes = 1ull << 30;

// What is sent: a head, optionally a file, a tail. Rewindable, for authentication round trips.
class Body {
 public:
  // The FILE is borrowed: Body never closes it, and callers fclose it after PostWithChallenge
  // returns. file_size is fixed here and becomes the declared POST size, so the file must not
  // change during the upload.
  Body(std::string head, std::FILE* file, std::uint64_t file_size, std::string tail)
      : head_(std::move(head)), file_(file), file_size_(file_size), tail_(std::move(tail)) {}
  std::uint64_t size() const { return head_.size() + file_size_ + tail_.size(); }

  // Fills up to n bytes from head, file and tail in that order, going by pos_. Example: with a
  // 10-byte head, a 100-byte file, pos_ 8 and n 20, it copies 2 head bytes and then 18 file bytes
  // from offset 0. It returns 0 only at the end, which tells curl the body is done.
  std::size_t Read(char* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n && pos_ < size()) {
      if (pos_ < head_.size()) {
        const std::size_t take = std::min<std::uint64_t>(n - done, head_.size() - pos_);
        std::memcpy(out + done, head_.data() + pos_, take);
        done += take, pos_ += take;
      } else if (pos_ < head_.size() + file_size_) {
        const std::uint64_t in_file = pos_ - head_.size();
        const std::size_t want = std::min<std::uint64_t>(n - done, file_size_ - in_file);
        // After Seek rewinds pos_ for the digest retry, the FILE still stands where the last read
        // ended. file_pos_ detects this, so the file is repositioned only when needed.
        if (file_pos_ != in_file) {
          if (::fseeko(file_, static_cast<off_t>(in_file), SEEK_SET) != 0) return CURL_READFUNC_ABORT;
          file_pos_ = in_file;
        }
        const std::size_t got = std::fread(out + done, 1, want, file_);
        if (got == 0) return CURL_READFUNC_ABORT;  // the file shrank or cannot be read
        done += got, pos_ += got, file_pos_ += got;
      } else {
        // Offset into the tail: what is left of pos_ after the head and the whole file.
        const std::uint64_t in_tail = pos_ - head_.size() - file_size_;
        const std::size_t take = std::min<std::uint64_t>(n - done, tail_.size() - in_tail);
        std::memcpy(out + done, tail_.data() + in_tail, take);
        done += take, pos_ += take;
      }
    }
    return done;
  }
  // Only moves pos_; Read repositions the file lazily. A position equal to size() is accepted, and
  // Read then returns 0.
  bool Seek(std::uint64_t to) {
    if (to > size()) return false;
    pos_ = to;
    return true;
  }

 private:
  std::string head_;
  std::FILE* file_;
  std::uint64_t file_size_;
  std::string tail_;
  std::uint64_t pos_ = 0;
  // Starts at 0 to match a freshly opened file that nothing has read yet.
  std::uint64_t file_pos_ = 0;
};

// Per-Post state, passed as the user pointer to every curl callback. It lives on Post's stack only
// for the duration of curl_easy_perform.
struct Transfer {
  std::string answer;
  // Set by OnWrite so that Post reports BadReply rather than curl's generic write error.
  bool too_large = false;
  Body* body = nullptr;
  const ProgressCallback* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  // Set by OnProgress so that Post reports Cancelled rather than the aborted-by-callback curl
  // code.
  bool cancelled = false;
};

// Checks before appending, so answer never grows past kMaxAnswerBytes. Returning 0 instead of n
// makes curl stop with a write error. Example: with 10 bytes short of 1 MiB held, a 20-byte chunk
// is refused.
std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->answer.size() + n > kMaxAnswerBytes) {
    t->too_large = true;
    return 0;
  }
  t->answer.append(data, n);
  return n;
}

// Installed only when a streamed body is set, so body is non-null here.
std::size_t OnRead(char* out, std::size_t size, std::size_t count, void* user) {
  return static_cast<Transfer*>(user)->body->Read(out, size * count);
}

// Only absolute seeks are served; curl uses them to resend the body. CANTSEEK lets curl try other
// ways, while FAIL ends the transfer.
int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  return t->body->Seek(static_cast<std::uint64_t>(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// A nonzero return aborts the transfer, so the stop flag is seen whenever curl reports progress.
// Upload progress is passed on only once the upload total is known; download counts are ignored.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel != nullptr && t->cancel->load()) {
    t->cancelled = true;
    return 1;
  }
  if (t->progress != nullptr && *t->progress && ultotal > 0)
    (*t->progress)(static_cast<std::uint64_t>(ulnow), static_cast<std::uint64_t>(ultotal));
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Exactly one of text and stream is set. Post dereferences text whenever stream is null.
struct HttpRequest {
  std::string url;
  std::string content_type;
  const std::string* text = nullptr;  // the body, or
  Body* stream = nullptr;             // a streamed body
  std::string user, password;         // HTTP digest, when the device asks for it
  // False on the first try; PostWithChallenge sets it only after a 401 that offered digest.
  bool http_digest = false;           // answer a digest challenge (after a 401 that asked for one)
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds total{8000};
  // Post turns this into whole seconds, at least 1: 30000 ms gives 30 s and 500 ms gives 1 s.
  std::chrono::milliseconds stall{0};  // 0: none
  const ProgressCallback* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

// status and body are filled even when failure is not Ok; status is 0 when no answer arrived.
struct HttpAnswer {
  Result failure;  // Ok when an HTTP answer arrived
  long status = 0;
  std::string body;
  bool digest_offered = false;  // a 401 that asks for HTTP digest authentication
};

// Declared ahead because PostWithChallenge calls it before its definition.
HttpAnswer Post(const HttpRequest& rq);

// The request as it is; once more with HTTP digest authentication when the device answers 401 and
// asks for it (the WS-Security login alone does not satisfy every device).
HttpAnswer PostWithChallenge(HttpRequest rq, Body* rewind = nullptr) {
  HttpAnswer answer = Post(rq);
  // rq is a copy, so setting http_digest leaves the caller's request untouched. There is at most
  // one retry, and only after a real HTTP 401 that offered digest, with a user to send.
  if (answer.failure.ok() && answer.status == 401 && answer.digest_offered && !rq.user.empty()) {
    // The first attempt consumed the streamed body; rewinding makes the retry send it whole. Text
    // bodies need no rewind.
    if (rewind != nullptr) rewind->Seek(0);
    rq.http_digest = true;
    answer = Post(rq);
  }
  return answer;
}

// A fresh easy handle for each call, so no connection or authentication state carries over between
// calls. When outcomes overlap, the failure is chosen in order: stop flag, oversized answer, then
// curl's code.
HttpAnswer Post(const HttpRequest& rq) {
  HttpAnswer out;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    out.failure = Result::Failure(Status::ConnectFailed, "the HTTP client could not start");
    return out;
  }
  CURL* c = curl.get();
  Transfer t;
  t.body = rq.stream;
  t.progress = rq.progress;
  t.cancel = rq.cancel;
  char error[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, ListDeleter> headers;
  // The list stays owned by headers. CURLOPT_HTTPHEADER does not copy it, so it must live until
  // curl_easy_perform returns, which it does because it is freed only when Post returns.
  auto add_header = [&](const std::string& h) {
    headers.reset(curl_slist_append(headers.release(), h.c_str()));
  };
  add_header("Content-Type: " + rq.content_type);
  add_header("Expect:");  // no 100-continue round trip

  curl_easy_setopt(c, CURLOPT_URL, rq.url.c_str());
  // Any other scheme fails as CURLE_UNSUPPORTED_PROTOCOL, which is reported below as
  // InvalidArgument.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx answer comes back as its status, and ReadSoapAnswer treats it as an HTTP error unless
  // its body is a fault.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");  // devices are reached directly, never through a proxy
  // Keeps curl's timeouts from using signals, which is required when several threads make
  // transfers.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rq.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(rq.total.count()));
  if (rq.stall.count() > 0) {
    // Fails the transfer when fewer than 1 byte per second moves for the stall time.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, rq.stall.count() / 1000)));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  if (rq.stream != nullptr) {
    curl_easy_setopt(c, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
    curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, OnSeek);
    curl_easy_setopt(c, CURLOPT_SEEKDATA, &t);
    // The size is declared up front, so there is no chunked encoding, and Body must deliver
    // exactly this many bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.stream->size()));
  } else {
    // POSTFIELDS does not copy: rq.text must stay alive until perform returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, rq.text->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.text->size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Enables OnProgress for every POST so that the stop flag is checked whenever one is given.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // The first attempt sends no HTTP credentials at all; only the retry does.
  if (rq.http_digest && !rq.user.empty()) {
    // Digest only: a password never crosses the network in clear, not even when a device asks.
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST));
    curl_easy_setopt(c, CURLOPT_USERNAME, rq.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, rq.password.c_str());
  }

  const CURLcode code = curl_easy_perform(c);
  // curl's error buffer is preferred because it is more specific than the generic text for the
  // code.
  const std::string reason = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
  if (t.cancelled) {
    out.failure = Result::Failure(Status::Cancelled, "stopped");
  } else if (t.too_large) {
    out.failure = Result::Failure(Status::BadReply, "the answer is larger than 1 MiB");
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    out.failure = Result::Failure(Status::Timeout, reason);
  } else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
    out.failure = Result::Failure(Status::InvalidArgument, "unusable address " + rq.url + ": " + reason);
  } else if (code != CURLE_OK) {
    out.failure = Result::Failure(Status::ConnectFailed, reason);
  }
  // Read even after a failure: it stays 0 when no answer arrived and is copied into
  // failure.http_status.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  out.failure.http_status = out.status;
  long offered = 0;
  // The authentication schemes the server offered in its 401 challenge.
  curl_easy_getinfo(c, CURLINFO_HTTPAUTH_AVAIL, &offered);
  out.digest_offered = (offered & static_cast<long>(CURLAUTH_DIGEST)) != 0;
  // Kept for every status, because devices send faults with 400 or 500 and those must still be
  // read.
  out.body = std::move(t.answer);
  return out;
}

// The result of a SOAP exchange's HTTP answer: a fault wins over the status (devices answer faults
// with 400 or 500), 401 without one is a refused login, any other non-200 an HTTP error.
Result ReadSoapAnswer(HttpAnswer& answer, SoapMessage& reply) {
  // A transport failure passes through unchanged, even if part of a body arrived.
  if (!answer.failure.ok()) return answer.failure;
  std::string error;
  // An empty body counts as unparsed without calling the parser.
  const bool parsed = !answer.body.empty() && ParseSoapMessage(answer.body, reply, &error, kMaxAnswerBytes);
  Result r;
  r.http_status = answer.status;
  if (parsed && reply.fault) return r;  // the caller's CheckReply turns it into its result
  if (answer.status == 401) {
    r.status = Status::NotAuthorized;
    r.detail = "HTTP 401";
    return r;
  }
  if (answer.status != 200) {
    r.status = Status::HttpError;
    r.detail = "HTTP " + std::to_string(answer.status);
    return r;
  }
  // A 200 whose body is not a SOAP message; otherwise the result stays Ok with the parsed reply.
  if (!parsed) {
    r.status = Status::BadReply;
    r.detail = answer.body.empty() ? "an empty answer" : error;
  }
  return r;
}

// The SOAP 1.2 media type carries the operation's action URI, because SOAP 1.2 has no SOAPAction
// header.
std::string SoapContentType(std::string_view operation) {
  return "application/soap+xml; charset=utf-8; action=\"" + DeviceAction(operation) + "\"";
}

// Polls the stop flag at least every 100 ms and returns false once it is set, including at the
// deadline. A zero duration returns at once, true unless the flag is already set.
bool Sleep(std::chrono::milliseconds d, const std::atomic<bool>* cancel) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    if (cancel != nullptr && cancel->load()) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - std::chrono::steady_clock::now(), 100ms));
  }
  return cancel == nullptr || !cancel->load();
}

struct UrlParts {
  std::string scheme, host;
};

// Uses curl's URL parser. The host is lowercased, so "Cam.Local" and "cam.local" compare equal.
// Returns nullopt when the URL does not parse or has no host.
std::optional<UrlParts> ParseUrl(const std::string& url) {
  CURLU* u = curl_url();
  if (u == nullptr) return std::nullopt;
  std::optional<UrlParts> out;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    out = UrlParts{scheme, host};
    std::transform(out->host.begin(), out->host.end(), out->host.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  return out;
}

// Accepts only regular files, with the size taken by fstat on the opened handle. On success the
// caller owns the FILE; on failure failure is set and nullptr is returned.
std::FILE* OpenImage(const std::string& path, std::uint64_t& size, Result& failure) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  struct stat st {};
  if (f == nullptr || ::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (f != nullptr) std::fclose(f);
    failure = Result::Failure(Status::InvalidArgument, "cannot read the image file " + path);
    return nullptr;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0 || size > kMaxImageBytes) {
    std::fclose(f);
    failure =
        Result::Failure(Status::InvalidArgument, "the image file " + path + " is empty or larger than 1 GiB");
    return nullptr;
  }
  return f;
}

// Example: an 8 MiB image at 64 KiB/s gives 8388608 * 1000 / 65536 = 128000 ms, plus 60000 ms, so
// 188 s. The rate is clamped to 1, so a zero setting cannot divide by zero.
std::chrono::milliseconds UploadBound(const Timeouts& t, std::uint64_t bytes) {
  const std::uint64_t rate = std::max<std::uint64_t>(t.upload_min_rate, 1);
  return t.upload_base + std::chrono::milliseconds(bytes * 1000 / rate);
}

}  // namespace

bool SameHost(const std::string& url, const std::string& reference) {
  auto a = ParseUrl(url);
  auto b = ParseUrl(reference);
  return a && b && (a->scheme == "http" || a->scheme == "https") && !a->host.empty() && a->host == b->host;
}

Client::Client(Timeouts timeouts) : timeouts_(timeouts) {
  // libcurl's own process-wide start, once, before any thread of ours makes a transfer.
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Keyed by the exact URL string. offset is left unchanged when the URL has no entry.
bool Client::KnownOffset(const std::string& url, SystemClock::duration& offset) {
  std::lock_guard lock(mutex_);
  auto it = clock_offsets_.find(url);
  if (it == clock_offsets_.end()) return false;
  offset = it->second;
  return true;
}

// Reads the clock afresh, then copies the offset GetSystemDateAndTime stored, which is zero when
// the device gave no UTC time.
Result Client::ReadClock(const std::string& url, SystemClock::duration& offset) {
  SystemClock::time_point device_utc;
  Result r = GetSystemDateAndTime(url, device_utc);
  if (r.ok()) KnownOffset(url, offset);
  return r;
}

// Sent with an empty header and no user, so no digest retry can happen.
Result Client::GetSystemDateAndTime(const std::string& url, SystemClock::time_point& device_utc) {
  SoapMessage reply;
  const std::string envelope = Envelope({}, EmptyRequest("GetSystemDateAndTime"));
  const auto sent = SystemClock::now();
  Result r = PostEnvelope(Target{url, {}, {}}, "GetSystemDateAndTime", envelope, reply);
  if (!r.ok()) return r;
  bool has_utc = false;
  r = ParseSystemDateAndTime(reply, device_utc, has_utc);
  if (!r.ok()) return r;
  // Halfway through the exchange is the best guess of when the device read its clock.
  const auto received = SystemClock::now();
  // Example: sent at 10:00:00.000 and answered at 10:00:00.400 gives local 10:00:00.200. A device
  // reading 10:00:05.200 then gives an offset of +5 s.
  const auto local = sent + (received - sent) / 2;
  std::lock_guard lock(mutex_);
  // With no UTC time a zero offset is still stored, so later calls use the local clock and do not
  // read the device clock again.
  clock_offsets_[url] = has_utc ? device_utc - local : SystemClock::duration::zero();
  if (!has_utc) device_utc = local;
  return r;
}

// A single SOAP POST. The target's login is used here only if the device asks for HTTP digest.
Result Client::PostEnvelope(const Target& target, std::string_view operation, const std::string& envelope,
                            SoapMessage& reply) {
  HttpRequest rq;
  rq.url = target.url;
  rq.content_type = SoapContentType(operation);
  rq.text = &envelope;
  rq.user = target.user;
  rq.password = target.password;
  rq.connect = timeouts_.connect;
  rq.total = timeouts_.exchange;
  HttpAnswer answer = PostWithChallenge(rq);
  return ReadSoapAnswer(answer, reply);
}

Result Client::Call(const Target& target, std::string_view operation, const std::string& body,
                    SoapMessage& reply) {
  // Both checks run before anything is sent. The user name and password are checked because they
  // are written into the XML security header.
  if (body.empty()) return Result::Failure(Status::InvalidArgument, "a value that cannot be sent");
  if (!xml::IsXmlText(target.user) || !xml::IsXmlText(target.password))
    return Result::Failure(Status::InvalidArgument,
                           "the user name or password holds characters XML cannot carry");
  // With no user, the clock is never read and the offset stays zero.
  SystemClock::duration offset{};
  const bool known = KnownOffset(target.url, offset);
  // The clock is read only on the first authenticated call to a URL. Answers that show the device
  // is reachable do not stop the call; the offset then stays zero.
  if (!known && !target.user.empty()) {
    Result clock = ReadClock(target.url, offset);
    if (!clock.ok() && clock.status != Status::SoapFault && clock.status != Status::NotAuthorized &&
        clock.status != Status::BadReply && clock.status != Status::HttpError)
      return clock;  // the device cannot be reached at all
  }
  // At most two passes; the second happens only through the continue below.
  for (int attempt = 0;; ++attempt) {
    // Built again on every pass so the timestamp uses the current time and the newest offset.
    const std::string header = SecurityHeader(target.user, target.password, SystemClock::now() + offset);
    Result r = PostEnvelope(target, operation, Envelope(header, body), reply);
    // An HTTP-level Ok can still carry a SOAP fault, which CheckReply turns into the result.
    if (r.ok()) r = CheckReply(reply, operation);
    // A refusal with a clock reading from an earlier call: the device's clock may have been set
    // since. Read it again and try once more.
    if (r.status == Status::NotAuthorized && known && attempt == 0 && !target.user.empty()) {
      // If the clock cannot be read again, the first refusal is returned.
      if (ReadClock(target.url, offset).ok()) continue;
    }
    return r;
  }
}

// Like the getters after it, this calls and then parses only on Ok, so out is filled only when the
// exchange succeeded.
Result Client::GetDeviceInformation(const Target& target, DeviceInformation& out) {
  SoapMessage reply;
  Result r = Call(target, "GetDeviceInformation", EmptyRequest("GetDeviceInformation"), reply);
  return r.ok() ? ParseDeviceInformation(reply, out) : r;
}

Result Client::GetNetworkInterfaces(const Target& target, std::vector<NetworkInterface>& out) {
  SoapMessage reply;
  Result r = Call(target, "GetNetworkInterfaces", EmptyRequest("GetNetworkInterfaces"), reply);
  return r.ok() ? ParseNetworkInterfaces(reply, out) : r;
}

Result Client::GetDns(const Target& target, DnsInformation& out) {
  SoapMessage reply;
  Result r = Call(target, "GetDNS", EmptyRequest("GetDNS"), reply);
  return r.ok() ? ParseDns(reply, out) : r;
}

Result Client::GetNetworkDefaultGateway(const Target& target, std::vector<std::string>& out) {
  SoapMessage reply;
  Result r = Call(target, "GetNetworkDefaultGateway", EmptyRequest("GetNetworkDefaultGateway"), reply);
  return r.ok() ? ParseNetworkDefaultGateway(reply, out) : r;
}

Result Client::GetNetworkProtocols(const Target& target, std::vector<NetworkProtocol>& out) {
  SoapMessage reply;
  Result r = Call(target, "GetNetworkProtocols", EmptyRequest("GetNetworkProtocols"), reply);
  return r.ok() ? ParseNetworkProtocols(reply, out) : r;
}

Result Client::SetNetworkInterfaces(const Target& target, const InterfaceSetting& setting,
                                    bool& reboot_needed) {
  SoapMessage reply;
  Result r = Call(target, "SetNetworkInterfaces", SetNetworkInterfacesRequest(setting), reply);
  return r.ok() ? ParseSetNetworkInterfaces(reply, reboot_needed) : r;
}

// The set operations read no answer fields, so Call's result is the whole outcome.
Result Client::SetDns(const Target& target, const DnsInformation& dns) {
  SoapMessage reply;
  return Call(target, "SetDNS", SetDnsRequest(dns), reply);
}

Result Client::SetNetworkDefaultGateway(const Target& target, const std::vector<std::string>& gateways) {
  SoapMessage reply;
  return Call(target, "SetNetworkDefaultGateway", SetNetworkDefaultGatewayRequest(gateways), reply);
}

Result Client::SetNetworkProtocols(const Target& target, const std::vector<NetworkProtocol>& protocols) {
  SoapMessage reply;
  return Call(target, "SetNetworkProtocols", SetNetworkProtocolsRequest(protocols), reply);
}

Result Client::SystemReboot(const Target& target, std::string& message) {
  SoapMessage reply;
  Result r = Call(target, "SystemReboot", EmptyRequest("SystemReboot"), reply);
  return r.ok() ? ParseMessageReply(reply, "SystemReboot", message) : r;
}

Result Client::SetSystemFactoryDefault(const Target& target, bool hard) {
  SoapMessage reply;
  return Call(target, "SetSystemFactoryDefault", SetSystemFactoryDefaultRequest(hard), reply);
}

// The image is checked before the device is contacted, so a bad path fails without starting an
// upgrade. The upload opens and checks it again.
Result Client::UpgradeFirmware(const Target& target, const std::string& image_path,
                               const ProgressCallback& progress, const std::atomic<bool>* cancel,
                               std::string& message) {
  {
    std::uint64_t size = 0;
    Result failure;
    std::FILE* f = OpenImage(image_path, size, failure);
    if (f == nullptr) return failure;
    std::fclose(f);
  }
  SoapMessage reply;
  Result r = Call(target, "StartFirmwareUpgrade", EmptyRequest("StartFirmwareUpgrade"), reply);
  // Devices without StartFirmwareUpgrade get the image as an MTOM attachment to the device service
  // itself.
  if (r.status == Status::SoapFault &&
      (r.fault_subcode == "ActionNotSupported" || r.fault_subcode == "NotImplemented"))
    return UpgradeByAttachment(target, image_path, progress, cancel, message);
  if (!r.ok()) return r;
  FirmwareUploadOffer offer;
  r = ParseStartFirmwareUpgrade(reply, offer);
  if (!r.ok()) return r;
  // Refused before any byte of the image or the login is sent to that address.
  if (!SameHost(offer.upload_uri, target.url))
    return Result::Failure(Status::BadReply,
                           "the device names an upload address on another host (" + offer.upload_uri + ")");
  // Example: a device asking for 300 s with the default 60 s limit makes the client wait 60 s.
  const auto delay = std::min<std::chrono::milliseconds>(offer.upload_delay, timeouts_.max_upload_delay);
  if (!Sleep(delay, cancel)) return Result::Failure(Status::Cancelled, "stopped");
  r = UploadImage(target, offer.upload_uri, image_path, progress, cancel);
  if (r.ok()) {
    // message is set only on success; expected_down_time is in seconds.
    message = offer.expected_down_time.count() > 0
                  ? "the device restarts (about " + std::to_string(offer.expected_down_time.count()) + " s)"
                  : "the device restarts";
  }
  return r;
}

// An image upload: streamed, with the target's login for an HTTP digest, bounded by a stall and by
// a time that grows with the image.
namespace {
// rq keeps pointers to body, progress and cancel, so all three must outlive the Post.
void SetUpload(HttpRequest& rq, const Timeouts& timeouts, const Target& target, Body& body,
               std::uint64_t size, const ProgressCallback& progress, const std::atomic<bool>* cancel) {
  rq.stream = &body;
  rq.user = target.user;
  rq.password = target.password;
  rq.connect = timeouts.connect;
  rq.total = UploadBound(timeouts, size);
  rq.stall = timeouts.upload_stall;
  rq.progress = &progress;
  rq.cancel = cancel;
}
}  // namespace

// A raw, non-SOAP POST of the file. The login reaches the device only through the HTTP digest
// retry, and 200 or 204 counts as success.
Result Client::UploadImage(const Target& target, const std::string& upload_uri, const std::string& image_path,
                           const ProgressCallback& progress, const std::atomic<bool>* cancel) {
  std::uint64_t size = 0;
  Result failure;
  std::FILE* f = OpenImage(image_path, size, failure);
  if (f == nullptr) return failure;
  Body body({}, f, size, {});
  HttpRequest rq;
  rq.url = upload_uri;
  rq.content_type = "application/octet-stream";
  SetUpload(rq, timeouts_, target, body, size, progress, cancel);
  HttpAnswer answer = PostWithChallenge(rq, &body);
  // Closed only after both attempts, because the retry rewinds and reads the file again.
  std::fclose(f);
  if (!answer.failure.ok()) return answer.failure;
  if (answer.status == 200 || answer.status == 204) {
    Result ok;
    ok.http_status = answer.status;
    return ok;
  }
  // A 401 that remains after the digest retry, or that came without a digest offer, is a refused
  // login.
  Result r = Result::Failure(answer.status == 401 ? Status::NotAuthorized : Status::HttpError,
                             "HTTP " + std::to_string(answer.status) + " for the image");
  r.http_status = answer.status;
  return r;
}

// Sends the image as an MTOM attachment: the SOAP part points at the binary part by Content-ID,
// and the file is streamed between head and tail. Only a cached clock offset is used; in
// UpgradeFirmware, the earlier Call has already read it for a new URL when a user is set.
Result Client::UpgradeByAttachment(const Target& target, const std::string& image_path,
                                   const ProgressCallback& progress, const std::atomic<bool>* cancel,
                                   std::string& message) {
  std::uint64_t size = 0;
  Result failure;
  std::FILE* f = OpenImage(image_path, size, failure);
  if (f == nullptr) return failure;
  SystemClock::duration offset{};
  KnownOffset(target.url, offset);
  // The boundary also builds both Content-IDs, so the envelope, the part headers and the content
  // type all agree.
  const std::string boundary = "vla-" + NewMessageId().substr(9);
  const std::string root_id = "<root." + boundary + ">";
  const std::string image_id = "image." + boundary;
  const std::string envelope =
      Envelope(SecurityHeader(target.user, target.password, SystemClock::now() + offset),
               "<tds:UpgradeSystemFirmware><tds:Firmware><xop:Include "
               "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" href=\"cid:" +
                   image_id + "\"/></tds:Firmware></tds:UpgradeSystemFirmware>");
  // The root part holds the envelope. The image part's headers end the head, and the raw file
  // follows. The href "cid:image..." names the Content-ID "<image...>" without its angle brackets.
  std::string head = "--" + boundary +
                     "\r\nContent-Type: application/xop+xml; charset=UTF-8; type=\"application/soap+xml\"\r\n"
                     "Content-Transfer-Encoding: 8bit\r\nContent-ID: " +
                     root_id + "\r\n\r\n" + envelope + "\r\n--" + boundary +
                     "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n"
                     "Content-ID: <" +
                     image_id + ">\r\n\r\n";
  Body body(std::move(head), f, size, "\r\n--" + boundary + "--\r\n");
  HttpRequest rq;
  rq.url = target.url;
  // start names the root part's Content-ID with its brackets. The action travels here because SOAP
  // 1.2 has no SOAPAction header.
  rq.content_type = "multipart/related; type=\"application/xop+xml\"; start=\"" + root_id +
                    "\"; start-info=\"application/soap+xml\"; boundary=\"" + boundary + "\"; action=\"" +
                    DeviceAction("UpgradeSystemFirmware") + "\"";
  SetUpload(rq, timeouts_, target, body, size, progress, cancel);
  HttpAnswer answer = PostWithChallenge(rq, &body);
  std::fclose(f);
  SoapMessage reply;
  // Unlike UploadImage, this answer is a SOAP reply, so faults and status are read as for any
  // call.
  Result r = ReadSoapAnswer(answer, reply);
  if (!r.ok()) return r;
  return ParseMessageReply(reply, "UpgradeSystemFirmware", message);
}

}  // namespace vla::onvif
