// The built program as a user starts it: command line answers, and a whole life from start
// to SIGTERM against a scripted index server.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/program_fixture.h"
#include "support/alsa_sink.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;
using namespace std::chrono_literals;

namespace {

const std::string program = QUAVERN_BINARY_DIR "/quavern";

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(argv, {{"HOME", dir}, {"QT_QPA_PLATFORM", "offscreen"}}, dir + "/out",
                       dir + "/err");
    int status = child.wait(20s);
    return {status, read_bytes(dir + "/out"), read_bytes(dir + "/err")};
}

} // namespace

TEST(ProgramCommandLine, HelpVersionAndUnknownOptionsAnswerWithoutAWindow) {
    TempDir dir;
    Outcome help = run({"-x", "10", "--help"}, dir.str());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Options:\n-s display"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-R          Repeat"), std::string::npos);

    Outcome version = run({"--version"}, dir.str());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Quavern 1.0\n");

    // A value of -x that looks like an option is still the value; then the stray option.
    for (auto args : {std::vector<std::string>{"--verbose"}, {"-x", "-5", "-q"}, {"-Dx"}}) {
        Outcome bad = run(args, dir.str());
        EXPECT_EQ(bad.status, 2) << args.back();
        EXPECT_TRUE(bad.out.empty());
        EXPECT_NE(bad.err.find("unknown option " + args.back()), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("Options:"), std::string::npos);
    }
    // Nothing was started, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/.ph"));
}

TEST(ProgramProcess, LogsInAnswersTheServerAndSavesEverythingOnSigterm) {
    TempDir home;
    ScriptedServer server;
    write_account(home.str(), server.port());
    write_asoundrc(home.str(), home.str() + "/sink.raw");
    std::string song = make_mp3(home.str(), "song.mp3", 0.5);

    ChildProcess child({program, song}, {{"HOME", home.str()}, {"QT_QPA_PLATFORM", "offscreen"}},
                       home.str() + "/out", home.str() + "/err");
    ASSERT_TRUE(child.started());
    auto has = [&](int type) { return server.has_frame(type); };
    auto poll = [&] {
        server.poll();
        std::this_thread::sleep_for(5ms);
    };
    ASSERT_TRUE(run_until([&] { return has(2); }, poll, 4000)) << read_bytes(home.str() + "/out");
    EXPECT_EQ(server.frames()[0].payload.rfind("guest secret 0 \"Quavern v", 0), 0u);

    // The login ack asks for the statistics; a user ping is answered with a pong.
    server.send_frame(3, "");
    server.send_frame(751, "alice");
    ASSERT_TRUE(run_until([&] { return has(214) && has(752); }, poll, 4000));

    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(20s), 0);
    std::string dir = home.str() + "/.ph/quavern/";
    EXPECT_EQ(std::filesystem::file_size(dir + "quavern.cfg"), 7976u);
    EXPECT_TRUE(std::filesystem::exists(dir + "transfer.txt"));
    EXPECT_EQ(read_bytes(dir + "default.m3u"), song + "\n");
    // The decoder plug-in was found beside the program, and it played into the sink.
    EXPECT_EQ(read_bytes(home.str() + "/out").find("Unable to load plugin"), std::string::npos);
    EXPECT_GT(std::filesystem::file_size(home.str() + "/sink.raw"), 0u);
}
