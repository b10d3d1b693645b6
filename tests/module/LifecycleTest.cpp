// The application messages as the host sends them, straight into the entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/cad/Host.h"
#include "platform/cad/aced.h"
#include "platform/cad/rxapp.h"
#include "src/host/CommandReactor.h"
#include "src/host/HostGlobals.h"
#include "src/insert/Insert.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "tests/support/TempDir.h"

extern "C" int acrxEntryPoint(AcRx::AppMsgCode msg, void* appId);
extern "C" int _SetacrxPtp();
extern "C" long acrxGetApiVersion();

namespace fs = std::filesystem;

namespace {

class LifecycleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Settings and registry land in a profile of our own, never in the user's.
        s_temp = std::make_unique<ptest::TempDir>("pt_module");
        s_profile = s_temp->str();
        // The settings file is found on the host's search path, as the host program sets up.
        fs::create_directories(fs::path(s_profile) / "support");
        std::ofstream(fs::path(s_profile) / "support" / "partorium.ini").put('\n');
        setenv("CADHOST_PROFILE", s_profile.c_str(), 1);
        cad::HostOptions options;
        options.gui = false;
        options.profileDir = s_profile;
        cad::InitHost(options);
    }
    static void TearDownTestSuite() { s_temp.reset(); }

    void SetUp() override {
        m_output.clear();
        cad::SetOutputSink([this](const std::string& text) { m_output += text; });
        ASSERT_EQ(_SetacrxPtp(), 0);
    }
    void TearDown() override {
        DestroyModuleGlobals();
        cad::SetOutputSink(nullptr);
    }

    static void Send(AcRx::AppMsgCode msg) { EXPECT_EQ(acrxEntryPoint(msg, &s_appId), 0); }

    static inline std::unique_ptr<ptest::TempDir> s_temp;
    static inline std::string s_profile;
    static inline int s_appId = 0;
    std::string m_output;
};

TEST_F(LifecycleTest, StartUpOrderAndFunctionsPerDrawing) {
    EXPECT_EQ(acrxGetApiVersion(), 0x000E0000);
    Send(AcRx::kInitAppMsg);
    EXPECT_EQ(m_output, "VORN Partorium 3.17 Loaded!  Cmds: PARTORIUM,(PARTORIUM),PTIns\n");
    EXPECT_FALSE(g_evAppReady->Lock(0)); // settled only at the first drawing

    g_askedBlocks->push_back("DOOR");
    Send(AcRx::kLoadDwgMsg);
    EXPECT_TRUE(g_evAppReady->Lock(0));
    EXPECT_TRUE(g_evAppReady->Lock(0)); // manual reset: stays signalled
    EXPECT_FALSE(g_bFirstDrawing);
    EXPECT_TRUE(g_askedBlocks->empty());
    const std::vector<std::string> functions = {"c:partorium", "partorium", "c:PTIns"};
    EXPECT_EQ(*g_registeredFunctions, functions);

    const std::vector<AcEditorReactor*>& reactors = acedEditor->reactors();
    EXPECT_EQ(std::count(reactors.begin(), reactors.end(), g_reactor.Get()), 1);
    const std::string browseFolder = *g_strBrowseFolder;
    EXPECT_EQ(browseFolder, fs::current_path().string());

    Send(AcRx::kUnloadDwgMsg);
    EXPECT_TRUE(g_registeredFunctions->empty());
    g_askedBlocks->push_back("DOOR");
    // Settings and start-up belong to the first drawing only: a settings file changed and
    // another working folder meanwhile are not read again.
    const fs::path ini = fs::path(s_profile) / "support" / "partorium.ini";
    std::ofstream(ini) << "[Paths]\nNumPaths=1\nPath1=/lib/later\n";
    const fs::path here = fs::current_path();
    fs::current_path(s_profile);
    Send(AcRx::kLoadDwgMsg); // the next drawing starts its codes at 1 again
    fs::current_path(here);
    EXPECT_EQ(*g_registeredFunctions, functions);
    EXPECT_TRUE(g_askedBlocks->empty());
    EXPECT_TRUE(g_directories->empty());
    EXPECT_EQ(*g_strBrowseFolder, browseFolder);
    Send(AcRx::kUnloadDwgMsg);
    std::ofstream(ini).put('\n');
}

TEST_F(LifecycleTest, ShutDownRunsOnceWhicheverEndComesFirst) {
    for (const auto& order : {std::vector{AcRx::kQuitMsg, AcRx::kUnloadAppMsg, AcRx::kQuitMsg},
                              std::vector{AcRx::kUnloadAppMsg, AcRx::kQuitMsg}}) {
        DestroyModuleGlobals();
        ASSERT_EQ(_SetacrxPtp(), 0);
        Send(AcRx::kInitAppMsg);
        Send(AcRx::kLoadDwgMsg);
        g_directories->push_back(std::make_unique<Directory>());
        Send(AcRx::kUnloadDwgMsg);

        Send(order[0]);
        EXPECT_TRUE(g_bShutdownDone);
        EXPECT_TRUE(g_directories->empty()); // destroyed by the shut-down

        // A later end finds it done: nothing is saved or destroyed again.
        g_directories->push_back(std::make_unique<Directory>());
        for (size_t i = 1; i < order.size(); ++i)
            Send(order[i]);
        EXPECT_EQ(g_directories->size(), 1u);
    }
}

TEST_F(LifecycleTest, MessagesOutsideTheModulesLifetimeAreIgnored) {
    DestroyModuleGlobals();
    Send(AcRx::kLoadDwgMsg);
    Send(AcRx::kQuitMsg);
    EXPECT_TRUE(m_output.empty());
    EXPECT_FALSE(ModuleGlobalsConstructed());
}

} // namespace
