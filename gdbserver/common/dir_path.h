// Ordered lists of directories searched for flash drivers and description files.
#pragma once

#include <cstddef>
#include <cstdio>

using DirPathPrintFn = int (*)(std::FILE *stream, const char *format, ...);
using DirPathVisitFn = bool (*)(const char *text, std::size_t length, void *user);

class DirPath
{
public:
    virtual ~DirPath() = default;
};

class DirPath_Impl : public DirPath
{
public:
    DirPath_Impl(char directory_separator, char list_separator, int capacity);
    ~DirPath_Impl() override;
    DirPath_Impl(const DirPath_Impl &) = delete;
    DirPath_Impl &operator=(const DirPath_Impl &) = delete;

    virtual void SetTrace(std::FILE *stream, const char *prefix);
    virtual void Clear();
    virtual bool IsEmpty() const;
    // The text is not copied: it must outlive the list.
    virtual bool AddN(const char *text, std::size_t length);
    virtual bool Add(const char *text);
    virtual bool AddList(const char *text);
    virtual bool ForEach(DirPathVisitFn callback, void *user) const;
    // Prints "<prefix><dir><suffix>" per directory ("\n" without suffix), the
    // separator between two. Returns whether anything was printed.
    virtual bool Print(DirPathPrintFn print, std::FILE *stream, const char *prefix, const char *suffix,
                       const char *separator) const;
    // The same appended to text, which holds at most capacity bytes with its NUL.
    virtual bool PrintToText(char *text, std::size_t capacity, const char *prefix, const char *suffix,
                             const char *separator) const;
    virtual std::FILE *Open(const char *name, const char *mode);
    virtual std::FILE *FindOpen(char *buffer, std::size_t size, std::size_t *needed, const char *name,
                                const char *suffix, const char *mode);
    // 1..size: found, full name in buffer; above size: the length needed; 0: not found.
    virtual unsigned FindPath(char *buffer, std::size_t size, const char *name, const char *mode);

    int count() const { return count_; }
    int capacity() const { return capacity_; }

private:
    struct Entry {
        const char *text;
        std::size_t length;
    };

    void trace_result(const char *name, const char *suffix, const char *buffer, bool found) const;

    Entry *entries_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    char directory_separator_;
    char list_separator_;
    std::FILE *trace_stream_ = nullptr;
    const char *trace_prefix_ = nullptr;
};

DirPath_Impl *dir_path_new(char directory_separator, char list_separator, int capacity);
