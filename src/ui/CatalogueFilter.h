#pragma once

/** Which products of the catalogue the grid shows. */
enum class CatalogueFilter
{
    all = 0, // every product of the section
    installed = 1, // products of the section installed, whether up to date or not
    available = 2, // products of the section not installed, offered here or not
    updates = 3 // products of both sections with a newer version in the catalogue
};
