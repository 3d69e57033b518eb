#pragma once

#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

/** The real local service on loopback and a real Controller pointed at it, with install
    folders in a temporary folder and the session kept in a credential store in memory (the
    desktop's store is not what these tests are about). */
class ServiceTest : public ::testing::Test
{
protected:
    static constexpr const char* demoEmail = "demo@velmora.example";
    static constexpr const char* demoPassword = "velmora-demo";

    TempFolder tmp;
    vlm::LocalServiceProcess service;
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller;

    void SetUp() override { controller = makeController(); }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    std::unique_ptr<Controller> makeController() { return std::make_unique<Controller> (testEnvironment (tmp.root, service.baseUrl(), credentials)); }

    /** Pumps messages until no task of the controller is left. */
    bool settle (int timeoutMs = 20000)
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; },
                          timeoutMs);
    }

    /* A failed ASSERT leaves only this helper, so the calling test carries on after it. */
    void signInAsDemo()
    {
        controller->signIn (demoEmail, demoPassword);
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    }

    /* ASSERT needs a void function, so a missing id is recorded as a failure and whatever was
       found is still returned. */
    Product product (const juce::String& id) const
    {
        const auto found = productWithId (*controller, id);
        if (found.id != id)
            ADD_FAILURE() << "no product " << id;
        return found;
    }

    juce::File serviceCatalogue() const { return juce::File (juce::String (service.dataDir())).getChildFile ("catalogue.json"); }

    static juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }
};
