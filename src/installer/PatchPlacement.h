#pragma once

#include "installer/DiskLayout.h"
#include "installer/JournalSettler.h"
#include "installer/PatchPlan.h"
#include "installer/Registry.h"

//==============================================================================
/**
    Places the entries of a patch, file by file, and removes the files the new package no
    longer has: every file moved is journalled first, as a whole install's items are, and the
    journal settler ends it, so that a kill at any moment leaves every file old (and the
    registry as it was) or every file new (and the registry recording the new version).
    Files the plan does not name are never touched.
*/
class PatchPlacement
{
public:
    PatchPlacement (const DiskLayout& layoutToUse, const Registry& registryToUse, const JournalSettler& settlerToUse);

    /** Places the plan's changes, fetched and checked into `staged` (each at its package
        path), which the placement then owns and removes. The caller holds the product's
        operation lock. Empty on success, else the person's message; the product is then as
        it was. */
    juce::String place (const juce::String& id, const PatchPlan& plan, const juce::File& staged) const;

private:
    const DiskLayout& layout;
    const Registry& registry;
    const JournalSettler& settler;
};
