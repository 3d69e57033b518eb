#pragma once

/** What a product's card may offer, from the registry and the catalogue. */
enum class InstallState
{
    unavailable = 0,
    notInstalled = 1,
    installed = 2,
    updateAvailable = 3
};
