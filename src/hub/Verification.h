#pragma once

#include "hub/HubReport.h"
#include "hub/Installs.h"
#include "hub/Product.h"
#include "hub/WorkLane.h"
#include "installer/Installer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

//==============================================================================
/**
    The person's check of an installed product against the manifest its install kept: every
    recorded file read and compared (size and SHA-256), nothing changed. It runs as the
    product's job on the installs lane, phase "Vérification", with the share of the bytes read,
    and ends with a line that says what it found. A product found damaged can then be
    repaired: what was found, and what differs from the offered version, fetched again.
*/
class Verification
{
public:
    Verification (const Installer& installerToUse, Installs& installsToUse, WorkLane& laneToUse, HubReport& reportTo);

    /** Checks the product; nothing while its job runs. Message thread. */
    void verify (const Product& product);

    /** Stops a running check at its next block; it ends with "Annulé.". */
    void cancel (const juce::String& productId);

    /** Fetches again what the last check found damaged, and whatever else differs from the
        offered version: only those files when the host serves parts of the package, else
        the whole product. It ends with "Réparé." (or "Réparé. …" when all of it came
        again), or with the install's own line. */
    void repair (const Product& product);

    /** True for the line of a check that found the product damaged: the panel then offers
        a repair. */
    static bool foundDamage (const Job& job);

private:
    const Installer& installer;
    Installs& installs;
    WorkLane& lane;
    HubReport& report;

    std::mutex lock; // guards cancelFlags and lastFindings
    std::map<juce::String, std::shared_ptr<std::atomic<bool>>> cancelFlags;
    std::map<juce::String, juce::StringArray> lastFindings; // what each product's last check found damaged or missing

    void run (const Product& product, const std::shared_ptr<std::atomic<bool>>& cancelFlag);
};
