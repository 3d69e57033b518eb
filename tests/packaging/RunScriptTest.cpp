#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
juce::String outputOf (const juce::StringArray& command, int* exitCode = nullptr)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return "(could not start)";
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    if (exitCode != nullptr)
        *exitCode = static_cast<int> (process.getExitCode());
    return output;
}
} // namespace

// scripts/run builds only what a run needs: the targets it asks for, and nothing the build
// system would make for them, include no test program.
TEST (RunScriptTest, BuildsTheApplicationAndTheServiceWithoutTheTests)
{
    int exitCode = -1;
    const auto listed = outputOf ({ VLM_SOURCE_DIR "/scripts/run", "--print-targets" }, &exitCode);
    ASSERT_EQ (exitCode, 0);

    auto targets = juce::StringArray::fromLines (listed.trimEnd());
    targets.sort (false);
    EXPECT_EQ (targets.joinIntoString (" "), "VLMVavezi vlm-local-service");

    // What the build tool would do for those targets on this tree, without doing it.
    juce::StringArray dryRun { "cmake", "--build", VLM_BINARY_DIR, "--target" };
    dryRun.addArray (targets);
    dryRun.addArray ({ "--", "-n" });
    const auto plan = outputOf (dryRun);

    for (const auto* testProgram : { "vlm_tests.dir", "vlm_local_service_tests.dir", "vlm_installer_child.dir", "vlm_screenshots.dir", "vlm_install_once.dir" })
        EXPECT_FALSE (plan.contains (testProgram)) << testProgram;

    // Make walks every target of the graph even when nothing is out of date: the plan must
    // have seen the application's own library, or the check above proves nothing.
    if (juce::String (VLM_CMAKE_GENERATOR) == "Unix Makefiles")
    {
        EXPECT_TRUE (plan.contains ("vlm_ui.dir")) << plan;
    }
}
