// The transfer worker's handling of an answer, without a socket: a stand-in session plays an
// answer made from the input (status, headers, body pieces, how the exchange ends) into one
// attempt, and the attempt's result must match what was saved.
#include <fuzzer/FuzzedDataProvider.h>

#include <fstream>
#include <iterator>

#include "fuzz_check.h"
#include "net/http_downloader.h"
#include "util/text.h"

namespace {

// ScriptedSession is made by OpenSession, which gets only a string, so the input reaches it
// through this pointer. It points at a local of LLVMFuzzerTestOneInput and is valid only while
// that call runs.
FuzzedDataProvider* g_input = nullptr;
std::string g_body;          // the body bytes the handler was offered, in order
long long g_announced = -1;  // the answer's Content-Length as a number, -1 for none

class ScriptedSession final : public platform::http::ISession {
public:
    // One value in sixteen fails the connection. A used-up provider yields the lowest value of a
    // range, so an exhausted input fails here too.
    bool Connect(const platform::http::Endpoint&, const platform::http::Limits&) override {
        return g_input->ConsumeIntegralInRange<int>(0, 15) != 0;
    }

    platform::http::Outcome Exchange(const platform::http::Request&,
                                     platform::http::IExchangeHandler& handler) override {
        using platform::http::Outcome;
        FuzzedDataProvider& in = *g_input;
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
            return in.ConsumeBool() ? Outcome::NoAnswer : Outcome::BadAnswer;
        }
        platform::http::Response response;
        response.status = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 999)
                                           : in.PickValueInArray({200, 204, 206, 301, 404, 500});
        const int headers = in.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < headers; ++i) {
            std::string name =
                in.ConsumeBool() ? std::string("Content-Length") : in.ConsumeRandomLengthString(16);
            if (in.ConsumeBool()) {
                for (char& c : name) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
            }
            // A number from 0 to 600 often disagrees with the body, whose pieces have up to 300
            // bytes each, so short and overlong bodies both occur.
            std::string value = in.ConsumeBool()
                                    ? std::to_string(in.ConsumeIntegralInRange<uint64_t>(0, 600))
                                    : in.ConsumeRandomLengthString(24);
            response.headers.emplace_back(std::move(name), std::move(value));
        }
        // Only one to eleven plain digits count, which keeps std::stoll from overflowing or
        // throwing: "0600" gives 600, while "+5" or an empty value leaves g_announced as it was.
        if (const std::string* length = response.Find("Content-Length")) {
            const std::string& t = *length;
            if (!t.empty() && t.size() < 12 &&
                t.find_first_not_of("0123456789") == std::string::npos) {
                g_announced = std::stoll(t);
            }
        }
        if (!handler.OnResponse(response)) {
            return Outcome::Aborted;
        }
        while (in.remaining_bytes() > 0 && in.ConsumeIntegralInRange<int>(0, 7) != 0) {
            if (handler.StopRequested()) {
                return Outcome::Stopped;
            }
            const std::string piece = in.ConsumeRandomLengthString(300);
            // The piece is recorded before the handler judges it, so g_body also holds bytes that
            // were refused. This is why the saved file is later compared as a prefix only.
            g_body += piece;
            if (!handler.OnBody(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())) {
                return Outcome::Aborted;
            }
        }
        // Completed stands twice to make up half of the draws, and as the first entry it is also
        // what an exhausted input gives.
        return in.PickValueInArray(
            {Outcome::Completed, Outcome::Completed, Outcome::BodyFailed, Outcome::Stopped});
    }
};

std::vector<intptr_t> g_progress;

int OnStatus(void*, int32_t, int32_t status, int32_t, intptr_t data) {
    if (status == DL_STATUS_PROGRESS) {
        g_progress.push_back(data);
    }
    return 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

namespace platform::http {
// Stands in for the libcurl session of the real build.
std::unique_ptr<ISession> OpenSession(const std::string&) {
    return std::make_unique<ScriptedSession>();
}
}  // namespace platform::http

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    g_input = &in;
    // The fuzzer calls this function many times in one process, so whatever the last input left in
    // the globals and on disk must go first, or it would be checked as part of this attempt.
    g_body.clear();
    g_announced = -1;
    g_progress.clear();
    const std::string out = fuzz::ScratchDir() + "/answer.bin";
    std::remove(out.c_str());

    DownloadRequest request;
    request.strUrl = L"http://127.0.0.1:18604/Orlo/vmqt/official/app.ini";
    const bool wantBody = in.ConsumeBool();
    if (wantBody) {
        request.strFilePath = Utf8ToWide(out);
    }
    request.pfnCallback = OnStatus;
    CDownloadWorker worker;
    worker.m_holder.m_bStop = 0;  // as while the worker's thread runs
    const int32_t result = CHttpDownloader::Transfer(&worker, &request);

    // The result codes run downwards from DL_OK, with DL_E_WRITE as the lowest one accepted.
    FUZZ_CHECK(result <= DL_OK && result >= DL_E_WRITE);
    for (size_t i = 0; i < g_progress.size(); ++i) {
        FUZZ_CHECK(g_progress[i] >= 0 && g_progress[i] <= 100);
        FUZZ_CHECK(i == 0 || g_progress[i] >= g_progress[i - 1]);
    }
    if (result == DL_OK && wantBody) {
        // Success means the file holds exactly the announced length, taken from the body.
        const std::string saved = ReadAll(out);
        // compare() cuts the range to the length of g_body, so a file longer than the body fails
        // as well. With 100 bytes announced and 300 offered, a saved file of the first 100 passes
        // both this check and the next.
        FUZZ_CHECK(g_body.compare(0, saved.size(), saved) == 0);
        FUZZ_CHECK(g_announced < 0 || static_cast<long long>(saved.size()) == g_announced);
        // A success without any progress report is accepted only for an empty file; otherwise the
        // last report must be 100.
        FUZZ_CHECK(g_progress.empty() ? saved.empty() : g_progress.back() == 100);
    }
    g_input = nullptr;
    return 0;
}
