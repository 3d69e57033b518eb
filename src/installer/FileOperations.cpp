/*
 * Puts items in place with a way back: whatever stood at the target waits as a backup until the
 * job is through. place() makes that backup and unplace() returns it; perform() runs a whole list
 * on top of them, notes the targets it has filled and drops their backups at the end. Placed items
 * also get their permissions narrowed through the whole tree.
 */
#include "installer/FileOperations.h"

#include "core/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* raw (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

gid_t administratorGroup()
{
    // Systems without a "wheel" group give root's own group the installed files.
    return AdminOperations::wheelGroup().value_or (0);
}

/** chown -R and chmod -R go-w, never following a symbolic link. */
bool restrictTree (const juce::File& item, bool changeOwner, gid_t group)
{
    struct stat info
    {
    };
    if (::lstat (raw (item), &info) != 0)
        return false;

    if (changeOwner && ::lchown (raw (item), 0, group) != 0)
        return false;

    // chmod follows links, so a link must leave here, or the mode of whatever it points to would
    // change.
    if (S_ISLNK (info.st_mode))
        return true;

    // Clears only the write bits of group and others: 0775 becomes 0755, 0664 becomes 0644.
    if (::chmod (raw (item), info.st_mode & 07755) != 0)
        return false;

    if (! S_ISDIR (info.st_mode))
        return true;

    juce::StringArray names;
    if (! vlm::listFolder (item, names))
        return false;

    for (const auto& name : names)
        if (! restrictTree (item.getChildFile (name), changeOwner, group))
            return false;

    return true;
}
} // namespace

FileOperations::PlaceOutcome FileOperations::place (const juce::File& source, const juce::File& target)
{
    const auto backup = AdminOperations::backupFor (target);

    // Neither is checked: a folder that could not be made or cleared fails the moves below.
    vlm::ensureFolder (target.getParentDirectory());
    vlm::removeItem (backup);

    const bool setAside = vlm::pathExists (target);
    if (setAside && ! vlm::moveItem (target, backup))
        return PlaceOutcome::cannotSetAside;

    if (vlm::moveItem (source, target))
        return PlaceOutcome::placed;

    if (setAside)
        unplace (target);

    return PlaceOutcome::cannotMove;
}

bool FileOperations::unplace (const juce::File& target)
{
    const auto backup = AdminOperations::backupFor (target);

    if (! vlm::removeItem (target))
        return false;

    // No backup means nothing stood here before, which counts as success.
    return ! vlm::pathExists (backup) || vlm::moveItem (backup, target);
}

bool FileOperations::restrictToAdministrator (const juce::File& item)
{
    static const auto group = administratorGroup();
    // Without root the owner cannot be given away, so only the mode is narrowed.
    return restrictTree (item, ::geteuid() == 0, group);
}

bool FileOperations::perform (const AdminOperations& operations)
{
    juce::Array<juce::File> placed;

    for (const auto& op : operations.getOperations())
    {
        if (op.kind == AdminOperations::Kind::move)
        {
            if (! vlm::moveItem (op.from, op.to))
                return false;
        }
        else if (op.kind == AdminOperations::Kind::remove)
        {
            if (! vlm::removeItem (op.from))
                return false;
        }
        else if (place (op.from, op.to) == PlaceOutcome::placed)
        {
            placed.add (op.to);
            if (! restrictToAdministrator (op.to))
                return false;
        }
        else
        {
            for (const auto& earlier : placed)
                unplace (earlier);
            return false;
        }
    }

    // The backups must last until here, because a later failing placement needs them to undo
    // earlier ones. The removal stands before the &&, so one failure does not keep the others from
    // being tried.
    bool backupsGone = true;
    for (const auto& target : placed)
        backupsGone = vlm::removeItem (AdminOperations::backupFor (target)) && backupsGone;

    return backupsGone;
}
