/*
 * Keeps an ordered, fixed-capacity list of directory names and looks files up through it. The Add
 * methods all end in AddN, which stores a pointer and a length, so an entry may be a slice of a
 * longer string. Open and FindPath both go through FindOpen, which joins each directory with the
 * name in the caller's buffer and tries fopen until one succeeds. Order of insertion is therefore
 * search priority.
 */
#include "gdbserver/common/dir_path.h"

#include <cerrno>
#include <cstring>
#include <new>

DirPath_Impl::DirPath_Impl(char directory_separator, char list_separator, int capacity)
    : capacity_(capacity), directory_separator_(directory_separator), list_separator_(list_separator)
{
    if (capacity > 0)
        entries_ = new (std::nothrow) Entry[static_cast<std::size_t>(capacity)];
    // Covers both a capacity of zero or less and a failed allocation: the object stays usable as a
    // list that refuses every entry.
    if (entries_ == nullptr)
        capacity_ = 0;
}

DirPath_Impl::~DirPath_Impl()
{
    delete[] entries_;
}

void DirPath_Impl::SetTrace(std::FILE *stream, const char *prefix)
{
    trace_stream_ = stream;
    trace_prefix_ = prefix;
}

void DirPath_Impl::Clear()
{
    count_ = 0;
    delete[] entries_;
    // Nulling the pointer keeps the destructor from freeing the array a second time.
    entries_ = nullptr;
}

bool DirPath_Impl::IsEmpty() const
{
    return count_ == 0;
}

bool DirPath_Impl::AddN(const char *text, std::size_t length)
{
    if (entries_ == nullptr || text == nullptr || count_ >= capacity_)
        return false;
    entries_[count_++] = Entry{text, length};
    return true;
}

bool DirPath_Impl::Add(const char *text)
{
    return AddN(text, text ? std::strlen(text) : 0);
}

// Splits at the list separator: with ':' the text "a:b" gives "a" and "b". Empty pieces become
// entries of length 0, and pieces added before a failure stay in the list.
bool DirPath_Impl::AddList(const char *text)
{
    if (text == nullptr)
        return false;
    const char *piece = text;
    for (const char *sep = std::strchr(piece, list_separator_); sep != nullptr;
         sep = std::strchr(piece, list_separator_)) {
        if (!AddN(piece, static_cast<std::size_t>(sep - piece)))
            return false;
        piece = sep + 1;
    }
    return Add(piece);
}

// Stops at the first callback that returns false and returns false then; an empty list gives true.
bool DirPath_Impl::ForEach(DirPathVisitFn callback, void *user) const
{
    bool result = true;
    for (int i = 0; i < count_ && result; ++i)
        result = callback(entries_[i].text, entries_[i].length, user);
    return result;
}

bool DirPath_Impl::Print(DirPathPrintFn print, std::FILE *stream, const char *prefix, const char *suffix,
                         const char *separator) const
{
    if (stream == nullptr)
        stream = stdout;
    for (int i = 0; i < count_; ++i) {
        if (i > 0)
            print(stream, "%s", separator ? separator : "");
        // The precision bounds each name because a slice from AddList ends at a separator, not at
        // a NUL.
        print(stream, "%s%.*s%s", prefix ? prefix : "", static_cast<int>(entries_[i].length), entries_[i].text,
              suffix ? suffix : "\n");
    }
    return count_ > 0;
}

// The text must already be NUL-terminated, as output starts at its current end. What does not fit
// is cut off, and the result still only tells whether the list had entries.
bool DirPath_Impl::PrintToText(char *text, std::size_t capacity, const char *prefix, const char *suffix,
                               const char *separator) const
{
    std::size_t used = std::strlen(text);
    auto append = [&](const char *piece, std::size_t length) {
        if (used + 1 >= capacity)
            return;
        // One byte is held back for the NUL: with capacity 8 and 5 used, 2 more characters fit.
        const std::size_t room = capacity - 1 - used;
        if (length > room)
            length = room;
        std::memcpy(text + used, piece, length);
        used += length;
        text[used] = '\0';
    };
    auto append_text = [&](const char *piece) {
        if (piece)
            append(piece, std::strlen(piece));
    };
    for (int i = 0; i < count_; ++i) {
        if (i > 0)
            append_text(separator);
        append_text(prefix);
        append(entries_[i].text, entries_[i].length);
        append_text(suffix ? suffix : "\n");
    }
    return count_ > 0;
}

std::FILE *DirPath_Impl::Open(const char *name, const char *mode)
{
    char buffer[1024];
    std::size_t needed = 0;
    return FindOpen(buffer, sizeof buffer, &needed, name, nullptr, mode);
}

// Silent unless both a stream and a prefix are set. The buffer is read only when the file was
// found, since otherwise it may never have been filled.
void DirPath_Impl::trace_result(const char *name, const char *suffix, const char *buffer, bool found) const
{
    if (trace_stream_ == nullptr || trace_prefix_ == nullptr)
        return;
    if (found) {
        const char *last = std::strrchr(buffer, directory_separator_);
        // The separator is kept in the directory part: "lib/a.cfg" gives length 4, printed as
        // "lib/".
        const int dir_length = last ? static_cast<int>(last - buffer + 1) : 0;
        std::fprintf(trace_stream_, "%s\"%s%s\" found in \"%.*s\"\n", trace_prefix_, name, suffix, dir_length, buffer);
    } else {
        std::fprintf(trace_stream_, "%s\"%s%s\" not found\n", trace_prefix_, name, suffix);
    }
}

// Returns the first file that opens, which the caller must close, or null. On success the buffer
// holds the full name used.
std::FILE *DirPath_Impl::FindOpen(char *buffer, std::size_t size, std::size_t *needed, const char *name,
                                  const char *suffix, const char *mode)
{
    if (suffix == nullptr)
        suffix = "";
    const std::size_t name_length = std::strlen(name);
    const std::size_t suffix_length = std::strlen(suffix);
    std::size_t most_needed = 0;
    std::FILE *file = nullptr;
    bool skipped = false;

    // A name that contains a separator is taken as a path of its own and bypasses the list.
    if (std::strchr(name, directory_separator_) != nullptr) {
        most_needed = name_length + 1;
        if (name_length + suffix_length < size) {
            std::snprintf(buffer, size, "%s%s", name, suffix);
            file = std::fopen(buffer, mode);
        } else {
            skipped = true;
        }
    } else {
        for (int i = 0; i < count_ && file == nullptr; ++i) {
            const Entry &dir = entries_[i];
            // Directory, separator, name, suffix and NUL: "lib", "a" and ".c" need 3 + 1 + 1 + 2 +
            // 1 = 8 bytes.
            const std::size_t need = dir.length + 1 + name_length + suffix_length + 1;
            if (need > most_needed)
                most_needed = need;
            if (need >= size) {
                skipped = true;
                continue;
            }
            std::snprintf(buffer, size, "%.*s%c%s%s", static_cast<int>(dir.length), dir.text, directory_separator_,
                          name, suffix);
            file = std::fopen(buffer, mode);
        }
    }
    if (needed)
        *needed = most_needed;
    // Set after the attempts so that it replaces the errno of any failed fopen, letting callers
    // tell a short buffer from an absent file.
    if (file == nullptr && skipped)
        errno = ENOMEM;
    trace_result(name, suffix, buffer, file != nullptr);
    return file;
}

// Tests for the file by really opening it, so the mode has its usual fopen effects; a writing mode
// could create the file.
unsigned DirPath_Impl::FindPath(char *buffer, std::size_t size, const char *name, const char *mode)
{
    std::size_t needed = 0;
    std::FILE *file = FindOpen(buffer, size, &needed, name, nullptr, mode);
    if (file)
        std::fclose(file);
    if (needed > size)
        return static_cast<unsigned>(needed);
    if (file)
        return static_cast<unsigned>(std::strlen(buffer));
    return 0;
}

// The caller owns the list; the virtual destructor allows deleting it through a DirPath pointer.
DirPath_Impl *dir_path_new(char directory_separator, char list_separator, int capacity)
{
    return new DirPath_Impl(directory_separator, list_separator, capacity);
}
