// A JSON document written as it is made: to a descriptor through a buffer
// of its own, or to a string, never held whole. Laid out with two blanks an
// indent, each member and element on a line of its own, an empty array as
// [] and an empty object as {}. Strings are escaped by JsonQuoted
// (display_text.h): no control character, C0, DEL or C1, is written raw.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

class JsonWriter {
public:
    // Writes to fd; Finish flushes what is left and says whether every write went.
    explicit JsonWriter(int fd);
    // Appends to *out.
    explicit JsonWriter(std::string* out);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // An object's member: its name, then its value (any of those below).
    JsonWriter& Key(const char* name);
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void String(const std::string& utf8);
    // A text, or null when it is empty.
    void TextOrNull(const std::string& utf8);
    void Null();
    void Bool(bool value);
    void Int(int64_t value);
    void Uint(uint64_t value);
    void Real(double value);
    void Strings(const std::vector<std::string>& texts);

    // The document's end: its last line end written, the buffer flushed; 0
    // or the errno of the first write that failed (nothing is written after it).
    int Finish();

private:
    void Value();   // what stands before a value: a comma, a line end, the indent
    void Put(const char* bytes, size_t count);
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    void Quoted(const std::string& utf8);
    void Flush();

    int fd_ = -1;
    std::string* out_ = nullptr;
    std::string buffer_;
    int error_ = 0;
    // Per open array or object: whether it holds anything yet.
    std::vector<bool> open_;
    bool afterKey_ = false;
};
