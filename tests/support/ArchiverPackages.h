#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

/** A plug-in bundle on disk with every kind of entry a package can hold, and ways to pack it
    with the archivers Debian ships, as the people who make our packages would. */
namespace archivers
{
/** The bundle's name: non-ASCII, with an apostrophe and a space for the shell to mind. */
inline juce::String bundleName() { return juce::String (juce::CharPointer_UTF8 ("Pr\xc3\xa9r\xc3\xa9glages d'\xc3\xa9t\xc3\xa9.vst3")); }

/** One file of the bundle, relative to it, with its exact bytes. */
struct BundleFile
{
    juce::String path;
    juce::MemoryBlock bytes;
    bool executable = false;
};

inline juce::MemoryBlock bytesOf (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

/** Bytes that no archiver shrinks much and that hold every byte value, zeros included. */
inline juce::MemoryBlock knownBytes (size_t size)
{
    juce::MemoryBlock block (size);
    juce::Random random (20250611);
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<char> (i % 7 == 0 ? 0 : random.nextInt (256));
    return block;
}

inline std::vector<BundleFile> bundleFiles()
{
    return {
        { juce::String (juce::CharPointer_UTF8 ("Contents/Resources/Pr\xc3\xa9r\xc3\xa9glages d'\xc3\xa9t\xc3\xa9/\xc3\x89t\xc3\xa9 chaud.txt")),
          bytesOf (juce::String (juce::CharPointer_UTF8 ("r\xc3\xa9glage d'\xc3\xa9t\xc3\xa9\n"))) },
        { "Contents/x86_64-linux/run-me", bytesOf ("#!/bin/sh\nexit 0\n"), true },
        { "Contents/Resources/zero-length", {} },
        { "Contents/x86_64-linux/data.bin", knownBytes (300 * 1024) },
    };
}

/** A folder of the bundle that holds nothing. */
inline juce::String emptyFolder() { return "Contents/Resources/Empty"; }

/** Writes the bundle inside the folder; empty on success, else the path that could not be made. */
inline juce::String writeBundle (const juce::File& folder)
{
    const auto bundle = folder.getChildFile (bundleName());
    if (! bundle.getChildFile (emptyFolder()).createDirectory())
        return bundle.getChildFile (emptyFolder()).getFullPathName();

    for (const auto& f : bundleFiles())
    {
        const auto file = bundle.getChildFile (f.path);
        // (replaceWithData deletes the file when given no bytes.)
        const auto written = file.getParentDirectory().createDirectory()
                             && (f.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (f.bytes.getData(), f.bytes.getSize()));
        if (! written || ::chmod (file.getFullPathName().toRawUTF8(), f.executable ? 0755 : 0644) != 0)
            return file.getFullPathName();
    }
    return {};
}

/** The first of these programs found on the PATH, or an empty text. */
inline juce::String findProgram (const juce::StringArray& names)
{
    const auto folders = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", "");
    for (const auto& name : names)
        for (const auto& folder : folders)
            if (const juce::File candidate (juce::File (folder).getChildFile (name)); folder.isNotEmpty() && candidate.existsAsFile())
                return candidate.getFullPathName();
    return {};
}

/** Writes the bundle's files the way each form asks: "stored" or "deflated", "pipe" for an
    archive written to a stream the writer cannot seek back into, "zip64" for 64-bit records,
    "writestr" for files given as a name and bytes, whose modes have no file type. */
inline const char* pythonWriter()
{
    return R"PY(
import os, sys, zipfile
form, bundle, out = sys.argv[1:4]
method = zipfile.ZIP_STORED if 'stored' in form else zipfile.ZIP_DEFLATED
target = sys.stdout.buffer if out == '-' else open(out, 'wb')
with zipfile.ZipFile(target, 'w', method) as z:
    z.writestr(zipfile.ZipInfo.from_file(bundle), b'')
    for root, dirs, files in os.walk(bundle):
        dirs.sort()
        for name in sorted(dirs) + sorted(files):
            path = os.path.join(root, name)
            info = zipfile.ZipInfo.from_file(path)
            if info.is_dir():
                z.writestr(info, b'')
                continue
            if 'writestr' in form:
                # As scripts usually write packages: a name and its bytes, so the mode is
                # 0600 without a file type, or only the permission bits for an executable.
                name = info.filename
                with open(path, 'rb') as source:
                    data = source.read()
                if os.access(path, os.X_OK):
                    name = zipfile.ZipInfo(name, info.date_time)
                    name.external_attr = 0o755 << 16
                z.writestr(name, data, method)
                continue
            info.compress_type = method
            with open(path, 'rb') as source, z.open(info, 'w', force_zip64='zip64' in form) as entry:
                entry.write(source.read())
)PY";
}

/** How a package is made: a shell command run in the folder that holds the bundle, with
    "$1" the archiver, "$2" the bundle's name, "$3" the package to write, "$4" the Python writer. */
struct Form
{
    const char* name;
    juce::StringArray programs; // the archiver's names, the first one found is used
    const char* debianPackage;
    const char* command;
    bool deflated; // some entry is compressed, else none is
    bool descriptor; // some entry's sizes follow its data, else none does
    bool storedWithDescriptor; // at least: some stored entry's size is known only after its data
    bool zip64; // at least: 64-bit records
    bool untypedModes; // files get permission bits without a file type (0600, 0755 for executables)
};

inline std::vector<Form> forms()
{
    const juce::StringArray zip { "zip" }, sevenZip { "7z", "7zz" }, bsdtar { "bsdtar" }, python { "python3" };
    return {
        { "Info-ZIP stored", zip, "zip", R"("$1" -q -r -0 "$3" "$2")", false, false, false, false, false },
        { "Info-ZIP deflated", zip, "zip", R"("$1" -q -r -9 "$3" "$2")", true, false, false, false, false },
        { "Info-ZIP stored to a pipe", zip, "zip", R"("$1" -q -r -0 - "$2" | cat > "$3")", false, true, true, false, false },
        { "Info-ZIP deflated to a pipe", zip, "zip", R"("$1" -q -r -9 - "$2" | cat > "$3")", true, true, true, false, false }, // the zero-length file is stored
        { "Info-ZIP ZIP64", zip, "zip", R"("$1" -q -r -fz "$3" "$2")", true, false, false, true, false },
        { "7-Zip stored", sevenZip, "7zip", R"("$1" a -tzip -mx0 "$3" "$2" > /dev/null)", false, false, false, false, false },
        { "7-Zip deflated", sevenZip, "7zip", R"("$1" a -tzip -mx9 "$3" "$2" > /dev/null)", true, false, false, false, false },
        { "bsdtar stored", bsdtar, "libarchive-tools", R"("$1" --format zip --options zip:compression=store -cf "$3" "$2")", false, true, true, false, false },
        { "bsdtar deflated", bsdtar, "libarchive-tools", R"("$1" --format zip -cf "$3" "$2")", true, true, false, false, false },
        { "bsdtar deflated to a pipe", bsdtar, "libarchive-tools", R"("$1" -a --format zip -cf - "$2" | cat > "$3")", true, true, false, false, false },
        { "Python stored", python, "python3", R"("$1" -c "$4" stored "$2" "$3")", false, false, false, false, false },
        { "Python deflated", python, "python3", R"("$1" -c "$4" deflated "$2" "$3")", true, false, false, false, false },
        { "Python stored to a pipe", python, "python3", R"("$1" -c "$4" stored "$2" - | cat > "$3")", false, true, true, false, false },
        { "Python deflated to a pipe", python, "python3", R"("$1" -c "$4" deflated "$2" - | cat > "$3")", true, true, false, false, false },
        { "Python ZIP64", python, "python3", R"("$1" -c "$4" deflated-zip64 "$2" "$3")", true, false, false, true, false },
        { "Python writestr", python, "python3", R"("$1" -c "$4" deflated-writestr "$2" "$3")", true, false, false, false, true },
        { "Python writestr to a pipe", python, "python3", R"("$1" -c "$4" deflated-writestr "$2" - | cat > "$3")", true, true, false, false, true },
    };
}

inline Form formNamed (const char* name)
{
    for (const auto& f : forms())
        if (juce::String (f.name) == name)
            return f;
    ADD_FAILURE() << "no form named " << name;
    return forms().front();
}

/** What a package's records say, read from its central directory and local headers. */
struct Facts
{
    int entries = 0;
    bool deflated = false, descriptor = false, storedWithDescriptor = false, zip64 = false;
    bool untypedModes = false; // some Unix entry has permission bits and no file type
};

inline Facts factsOf (const juce::MemoryBlock& zip)
{
    const auto* d = static_cast<const unsigned char*> (zip.getData());
    const auto size = zip.getSize();
    const auto u16 = [&] (size_t at) { return at + 2 <= size ? static_cast<unsigned> (d[at] | d[at + 1] << 8) : 0u; };
    const auto u32 = [&] (size_t at) { return at + 4 <= size ? static_cast<juce::uint64> (u16 (at) | u16 (at + 2) << 16) : 0u; };
    const auto hasZip64Extra = [&] (size_t from, size_t length) {
        for (auto at = from; at + 4 <= from + length; at += 4 + u16 (at + 2))
            if (u16 (at) == 0x0001)
                return true;
        return false;
    };

    Facts facts;
    size_t end = size < 22 ? 0 : size - 22;
    while (end > 0 && u32 (end) != 0x06054b50)
        --end;
    facts.zip64 = end >= 20 && u32 (end - 20) == 0x07064b50;

    auto at = static_cast<size_t> (u32 (end + 16));
    if (facts.zip64 && at == 0xffffffffu)
    {
        const auto record = static_cast<size_t> (u32 (end - 20 + 8) | u32 (end - 20 + 12) << 32);
        at = static_cast<size_t> (u32 (record + 48) | u32 (record + 52) << 32);
    }
    for (; u32 (at) == 0x02014b50; at += 46 + u16 (at + 28) + u16 (at + 30) + u16 (at + 32))
    {
        ++facts.entries;
        const auto flags = u16 (at + 8), method = u16 (at + 10);
        facts.deflated |= method == 8;
        facts.descriptor |= (flags & 8) != 0;
        facts.storedWithDescriptor |= method == 0 && (flags & 8) != 0;
        const auto mode = u32 (at + 38) >> 16;
        facts.untypedModes |= d[at + 5] == 3 && mode != 0 && (mode & 0170000) == 0;
        facts.zip64 |= u16 (at + 6) >= 45 || hasZip64Extra (at + 46 + u16 (at + 28), u16 (at + 30));

        const auto local = static_cast<size_t> (u32 (at + 42));
        if (local != 0xffffffffu && u32 (local) == 0x04034b50)
            facts.zip64 |= hasZip64Extra (local + 30 + u16 (local + 26), u16 (local + 28));
    }
    return facts;
}

/** Packs the bundle found in `source` into `package` in this form; empty on success, else
    what went wrong, naming the Debian package when the archiver is missing. */
inline juce::String pack (const Form& form, const juce::File& source, const juce::File& package)
{
    const auto program = findProgram (form.programs);
    if (program.isEmpty())
        return form.programs.joinIntoString (" or ") + " is missing: install the Debian package " + form.debianPackage + " (scripts/setup does)";

    // The archivers read the names on disk as UTF-8 whatever the test's own locale is.
    const auto script = juce::String ("export LC_ALL=C.UTF-8; cd \"$0\" && ") + form.command;
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { "/bin/sh", "-c", script, source.getFullPathName(), program, bundleName(), package.getFullPathName(), pythonWriter() }))
        return "could not start " + program;

    const auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (120000) || child.getExitCode() != 0 || package.getSize() == 0)
        return juce::String (form.name) + " failed: " + output;
    return {};
}
} // namespace archivers
