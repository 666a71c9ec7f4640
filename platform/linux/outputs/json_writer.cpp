// A JSON document written as it is made.
#include "platform/linux/outputs/json_writer.h"

#include <math.h>

#include <charconv>

#include "platform/linux/outputs/display_text.h"
#include "platform/linux/outputs/output_files.h"

namespace {

// A descriptor's buffer is written out when it holds this much.
const size_t kBufferBytes = 64 * 1024;

}  // namespace

JsonWriter::JsonWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes + 4096); }

JsonWriter::JsonWriter(std::string* out) : out_(out) {}

void JsonWriter::Put(const char* bytes, size_t count) {
    if (out_) {
        out_->append(bytes, count);
        return;
    }
    buffer_.append(bytes, count);
    if (buffer_.size() >= kBufferBytes) Flush();
}

void JsonWriter::Flush() {
    if (fd_ >= 0 && !error_ && !buffer_.empty()) error_ = WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
}

void JsonWriter::Value() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (open_.empty()) return;
    Put(open_.back() ? ",\n" : "\n", open_.back() ? 2 : 1);
    Put(std::string(2 * open_.size(), ' '));
    open_.back() = true;
}

JsonWriter& JsonWriter::Key(const char* name) {
    Value();
    Quoted(name);
    Put(": ", 2);
    afterKey_ = true;
    return *this;
}

void JsonWriter::BeginObject() {
    Value();
    Put("{", 1);
    open_.push_back(false);
}

void JsonWriter::BeginArray() {
    Value();
    Put("[", 1);
    open_.push_back(false);
}

void JsonWriter::EndObject() {
    const bool any = open_.back();
    open_.pop_back();
    if (any) Put("\n" + std::string(2 * open_.size(), ' '));
    Put("}", 1);
}

void JsonWriter::EndArray() {
    const bool any = open_.back();
    open_.pop_back();
    if (any) Put("\n" + std::string(2 * open_.size(), ' '));
    Put("]", 1);
}

void JsonWriter::Quoted(const std::string& utf8) {
    AddJsonQuoted(out_ ? *out_ : buffer_, utf8);
    if (!out_ && buffer_.size() >= kBufferBytes) Flush();
}

void JsonWriter::String(const std::string& utf8) {
    Value();
    Quoted(utf8);
}

void JsonWriter::TextOrNull(const std::string& utf8) {
    if (utf8.empty()) Null();
    else String(utf8);
}

void JsonWriter::Null() {
    Value();
    Put("null", 4);
}

void JsonWriter::Bool(bool value) {
    Value();
    Put(value ? "true" : "false", value ? 4 : 5);
}

void JsonWriter::Int(int64_t value) {
    Value();
    Put(std::to_string(value));
}

void JsonWriter::Uint(uint64_t value) {
    Value();
    Put(std::to_string(value));
}

void JsonWriter::Real(double value) {
    if (!isfinite(value)) {
        Null();
        return;
    }
    Value();
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text - 2, value).ptr;
    std::string s(text, end);
    // A whole number still reads as a real one: 1234.0.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    Put(s);
}

void JsonWriter::Strings(const std::vector<std::string>& texts) {
    BeginArray();
    for (const std::string& t : texts) String(t);
    EndArray();
}

int JsonWriter::Finish() {
    Put("\n", 1);
    Flush();
    return error_;
}
