#pragma once

#include "hub/Job.h"
#include "hub/Product.h"

#include <functional>
#include <vector>

//==============================================================================
/**
    Follows one "update all": the products it queued, how many have finished, and the one
    notice that sums up the outcome when the last one ends. It queues nothing itself.

    Message thread only: it is polled by the controller's timer, from the job table in memory.
*/
class UpdateAll
{
public:
    /** Starts following these products; false, following nothing new, while one runs. */
    bool start (const juce::Array<Product>& products);

    /** Looks at the jobs; returns the summary once, when the last product has finished,
        and empty text otherwise. */
    juce::String poll (const std::function<Job (const juce::String&)>& jobOf);

    int finished() const noexcept { return done; }
    int total() const noexcept { return static_cast<int> (entries.size()); }

    /** "2 produits mis à jour." or "1 produit mis à jour, 2 échecs : A, B.", translated,
        each count in the singular for one. */
    static juce::String summary (int updated, const juce::StringArray& failedNames);

private:
    struct Entry
    {
        juce::String id, name;
        bool finished = false;
        bool failed = false;
    };

    std::vector<Entry> entries;
    int done = 0;
};
