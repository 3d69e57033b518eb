#pragma once

#include "hub/Session.h"

#include <map>
#include <memory>
#include <mutex>

/** A credential store held in memory, for the tests that are not about the desktop's secret
    service: every test process, and every test, has its own, so tests run side by side.
    Copies share one set of values. */
class MemoryCredentialStore
{
public:
    /** The calls a Session or a Controller takes, working on this store's values. */
    Session::CredentialStore store() const
    {
        Session::CredentialStore calls;
        calls.save = [v = values] (const juce::String& account, const juce::String& value) {
            const std::lock_guard<std::mutex> held (v->lock);
            v->entries[account] = value;
            return true;
        };
        calls.load = [v = values] (const juce::String& account) {
            const std::lock_guard<std::mutex> held (v->lock);
            const auto found = v->entries.find (account);
            return found != v->entries.end() ? found->second : juce::String();
        };
        calls.remove = [v = values] (const juce::String& account) {
            const std::lock_guard<std::mutex> held (v->lock);
            v->entries.erase (account);
        };
        return calls;
    }

    /** The value stored for the account, empty when there is none. */
    juce::String load (const juce::String& account) const { return store().load (account); }

    /** Stores a value as a hub would have. */
    void save (const juce::String& account, const juce::String& value) const { store().save (account, value); }

    /** Forgets every value. */
    void clear() const
    {
        const std::lock_guard<std::mutex> held (values->lock);
        values->entries.clear();
    }

private:
    struct Values
    {
        std::mutex lock;
        std::map<juce::String, juce::String> entries;
    };

    std::shared_ptr<Values> values = std::make_shared<Values>();
};
