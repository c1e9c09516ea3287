// Checks the Windows halves of the platform where they run: prints "ok NAME" or "FAIL NAME: why"
// for each, "skip NAME: why" for what the machine has none of, and exits 1 when one failed.
//   windows_check TESTDATA_FOLDER WORK_FOLDER
#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/crash.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Platform/mixer.h"
#include "Engine/Platform/packed_resource.h"
#include "Engine/Platform/pads.h"
#include "Engine/Platform/process.h"
#include "Engine/Platform/sound.h"
#include "Game/Client/Web/sign_in_file.h"

namespace {

// Raised in report alone, so a skip, which is printed directly, never changes the exit code.
int failures = 0;

// Callers build why before the result is known, so it has to read as the reason for a failure. It
// is dropped when ok is true.
void report(const char* name, bool ok, const std::string& why) {
    if (ok) {
        std::printf("ok %s\n", name);
    } else {
        std::printf("FAIL %s: %s\n", name, why.c_str());
        ++failures;
    }
}

// The squares are summed as doubles because two samples of -32768 already add up to 2^31, one more
// than an int holds. Samples 3 and -4 give sqrt(25 / 2), about 3.5. No samples give 0, not a
// division by zero.
double rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The Linux decoder's tests hold these files to the same formats.
void check_mp3(const std::filesystem::path& testdata) {
    struct Case {
        const char* file;
        int32_t channels, rate;
    };
    for (const Case& c : {Case{"tone_mono_22k.mp3", 1, 22050}, Case{"tone_stereo_44k_id3.mp3", 2, 44100},
                          Case{"tone_mono_44k_plain.mp3", 1, 44100}}) {
        const auto bytes = eng::fs::read_file(testdata / c.file);
        eng::audio::Pcm pcm;
        std::string error;
        // The && keeps an unread file from being dereferenced; it then counts as not decoded.
        const bool decoded = bytes && eng::audio::decode_mp3(bytes->data(), bytes->size(), pcm, &error);
        char why[200];
        // snprintf cuts the text at 199 characters, so a long decoder error cannot overrun the
        // buffer. The sample count covers all channels together, which is why the test below asks
        // for 1152 in mono and 2304 in stereo.
        std::snprintf(why, sizeof why, "%s: %s, %d channels at %d Hz, %zu samples, rms %.0f", c.file,
                      decoded ? "decoded" : error.c_str(), pcm.channels, pcm.rate, pcm.samples.size(),
                      rms(pcm.samples));
        // A frame's samples at least (the shortest file holds five), loud enough to be a tone.
        report("mp3", decoded && pcm.channels == c.channels && pcm.rate == c.rate &&
                          pcm.samples.size() >= size_t(1152 * c.channels) && rms(pcm.samples) > 1000,
               why);
    }
    // An MPEG frame starts with a run of set bits, so zeros hold no frame and the decoder has to
    // return false. The null error pointer also tries the call without a place for the message.
    const uint8_t junk[64] = {};
    eng::audio::Pcm pcm;
    report("mp3 junk", !eng::audio::decode_mp3(junk, sizeof junk, pcm, nullptr), "silence decoded");
}

// The steps share one file and depend on their order: it is saved, read back, damaged and at last
// removed.
void check_sign_in(const std::filesystem::path& work) {
    const std::filesystem::path file = work / "session-test.dat";
    const std::string token = "tok.en-123_ABC";
    const bool saved = lkv::save_sign_in(file, token);
    const auto bytes = eng::fs::read_file(file);
    // A file that was not read becomes an empty string. The seal check tests for that first, since
    // a search in an empty string finds no token and would pass.
    const std::string stored = bytes ? std::string(bytes->begin(), bytes->end()) : "";
    report("sign-in sealed", saved && !stored.empty() && stored.find(token) == std::string::npos,
           "the file holds the token as it stands");
    report("sign-in read back", lkv::load_sign_in(file) == token, "another token came back");
    // A blob changed by one byte is no longer one DPAPI opens.
    std::vector<uint8_t> damaged = bytes.value_or(std::vector<uint8_t>{});
    // Flipping one bit changes the byte whatever its value was. The guard is for an empty file,
    // where size() - 1 would wrap round.
    if (!damaged.empty()) damaged[damaged.size() - 1] ^= 0x40;
    eng::fs::write_atomic(file, damaged.data(), damaged.size(), 0600u);
    report("sign-in damaged", lkv::load_sign_in(file).empty(), "a damaged file gave a token");
    report("sign-in forgotten", lkv::save_sign_in(file, "") && !std::filesystem::exists(file),
           "an empty token left the file");
}

// Runs this same program as the child: with --echo, main prints each further argument on its own
// line and returns 7.
void check_process() {
    const std::string self = eng::exe_path().string();
    // Windows hands a child one command line, which its runtime splits again, so these are the
    // cases where quoting matters. Inside quotes, a backslash at the end would escape the closing
    // quote, and the two backslashes before a quote must travel as five to arrive as two and a
    // literal quote.
    const std::vector<std::string> args{"plain", "two words", "quote\"inside", "slash\\", "\\\\\"mixed", ""};
    std::vector<std::string> argv{self, "--echo"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> lines;
    const int code = eng::run_process_lines(argv, [&](const std::string& l) { lines.push_back(l); });
    // The 7 shows that the echo branch ran to its end. The lists must match in order and length,
    // so the empty argument has to come back as an empty line.
    report("process arguments", code == 7 && lines == args, "the child saw other arguments");
    int error = 0;
    report("process missing", !eng::start_process({"Z:\\no\\such\\program.exe"}, {}, &error) && error != 0,
           "a missing program started");
}

void check_packed_resource() {
    report("packed resource none", eng::unpack_embedded("ANGLE_PACK", "angle").empty(),
           "a pack was found in a program that carries none");
    const auto bases = eng::unpack_bases();
    // The size is tested first so that the indexing is valid. The second folder is compared by its
    // last two names only, as what lies above them differs between users.
    report("packed resource folders",
           bases.size() == 2 && bases[0] == eng::fs::exe_folder() / "runtime" &&
               bases[1].filename() == "runtime" && bases[1].parent_path().filename() == "Quorvane",
           "not the program's folder and the local application data");
}

void check_devices() {
    eng::audio::Mixer mixer;
    // Wine's XAudio2 faults on its own thread when the machine has no sound card at all.
    if (waveOutGetNumDevs() == 0) {
        std::printf("skip audio output: no audio device here\n");
    } else if (mixer.start_output()) {
        auto tone = std::make_shared<eng::audio::Pcm>();
        tone->channels = 1;
        tone->rate = 48000;
        // 4800 samples at 48000 Hz last 0.1 s. A step of 0.06 radians makes a tone of about 458
        // Hz, with a peak near a quarter of full scale.
        for (int i = 0; i < 4800; ++i) tone->samples.push_back(int16_t(8000 * std::sin(i * 0.06)));
        const uint32_t id = mixer.play(tone, {});
        // Four times the tone's length, which leaves room for the output to start and drain before
        // the mixer is asked whether the sound has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        report("audio output", !mixer.is_playing(id), "XAudio2 did not play a tenth of a second");
    } else {
        std::printf("skip audio output: no XAudio2 output here (see the log)\n");
    }
    eng::Pads pads;
    pads.poll();
    // A missing pad is a skip and not a failure. hid may be null, and then the count is 0.
    std::printf("%s pads: %s, %zu Sony pads\n", pads.connected ? "ok" : "skip",
                pads.connected ? pads.name.c_str() : "none", pads.hid ? pads.hid->count() : 0);
}

void check_crash(const std::filesystem::path& work) {
    const std::filesystem::path log = work / "crash.log";
    std::error_code ec;
    // A log left by an earlier run could satisfy the search below. With ec, a file that is not
    // there throws nothing.
    std::filesystem::remove(log, ec);
    // The crash ends the process it happens in, so a child takes it and this one lives on to read
    // the log.
    const int code = eng::run_process_lines({eng::exe_path().string(), "--crash", log.string()}, nullptr);
    const auto bytes = eng::fs::read_file(log);
    const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : "";
    report("crash report", code != 0 && text.find("CRASH: exception 0xc0000005") != std::string::npos &&
                               text.find("  writing address ") != std::string::npos &&
                               text.find("  #00 windows_check.exe+0x") != std::string::npos,
           "no exception line, address line and first frame in\n" + text);
}

// volatile keeps the compiler from dropping the write to null, and noinline gives the function a
// frame of its own for the trace.
__attribute__((noinline)) void crash_here(volatile int* where) { *where = 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--echo") == 0) {
        for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
        return 7;
    }
    // Tested before the ordinary arguments, because --crash LOG also makes argc 3 and would
    // otherwise pass for two folders.
    if (argc == 3 && std::strcmp(argv[1], "--crash") == 0) {
        // The log is opened before the handler is installed and the fault raised, so that the
        // report has a file to go to.
        eng::log::open(argv[2], false);
        eng::crash::install();
        crash_here(nullptr);
        // Reached only if the write did not fault; the parent wants a code other than 0 and then
        // reports a failure.
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: windows_check TESTDATA_FOLDER WORK_FOLDER\n");
        return 2;
    }
    const std::filesystem::path work = argv[2];
    // Must come before the log is opened, since the log lies in this folder.
    std::filesystem::create_directories(work);
    eng::log::open((work / "windows_check.log").string(), false);
    check_mp3(argv[1]);
    check_sign_in(work);
    check_process();
    check_packed_resource();
    check_devices();
    check_crash(work);
    std::printf("%d failed\n", failures);
    eng::log::close();
    return failures ? 1 : 0;
}
