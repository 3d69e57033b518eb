/*
 * Ticks off a batch of products one by one, each at the first poll that finds its job no longer
 * running. The count of ticked entries decides both when another batch may start and when the
 * summary is due.
 */
#include "hub/UpdateAll.h"

#include "core/Translations.h"

bool UpdateAll::start (const juce::Array<Product>& products)
{
    // Before the first batch both counts are 0, so it may start.
    if (done < total())
        return false;

    entries.clear();
    done = 0;

    for (const auto& product : products)
        entries.push_back ({ product.id, product.name });

    return true;
}

juce::String UpdateAll::poll (const std::function<Job (const juce::String&)>& jobOf)
{
    if (done >= total())
        return {};

    for (auto& entry : entries)
    {
        if (entry.finished)
            continue;

        // A job that is not running counts as ended, so each product's job must already be marked
        // running when polling begins.
        const auto job = jobOf (entry.id);
        if (job.running)
            continue;

        // An install ends with an empty message only when the new version is in place.
        entry.finished = true;
        entry.failed = job.message.isNotEmpty();
        ++done;
    }

    // With 3 products, the poll that raises the count from 2 to 3 gets past here; the next one
    // stops at the top.
    if (done < total())
        return {};

    juce::StringArray failedNames;
    for (const auto& entry : entries)
        if (entry.failed)
            failedNames.add (entry.name);

    return summary (total() - failedNames.size(), failedNames);
}

juce::String UpdateAll::summary (int updated, const juce::StringArray& failedNames)
{
    // Each count agrees with its own number: one product, one failure, singular.
    const auto updatedPart = updated == 0   ? "Aucun produit mis à jour"_u
                             : updated == 1 ? "1 produit mis à jour"_u
                                            : "{n} produits mis à jour"_u.replace ("{n}", juce::String (updated));

    if (failedNames.isEmpty())
        return updatedPart + ".";

    const auto names = failedNames.joinIntoString (", ");
    const auto failedPart = failedNames.size() == 1 ? ", 1 échec : {names}"_u
                                                    : ", {n} échecs : {names}"_u.replace ("{n}", juce::String (failedNames.size()));
    // Names go in last, so a "{n}" inside a product name stays as it is.
    return updatedPart + failedPart.replace ("{names}", names) + ".";
}
