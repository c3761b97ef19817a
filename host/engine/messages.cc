// Warnings and the info page: formatted by the engine, handed to the sink
// of the running request (or collected there), else to the host's sink,
// else printed.
#include "state.h"

#include <cstdarg>
#include <cstdio>

namespace tessarin::host::detail {

// While set, it comes before the request's and the host's sink in messageSink(), for this thread
// alone.
thread_local Sink *tlInfoSink = nullptr;

namespace {

Sink *messageSink()
{
    if (tlInfoSink)
        return tlInfoSink;
    // A running request settles the choice even when its sink is null: the host's sink is not
    // tried then, and the info functions print or do nothing.
    if (Context *r = currentRequest())
        return r->sink;
    return engine().hostSink;
}

std::vector<std::string> cells(int count, va_list ap)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        // The arguments have to be const char pointers, at least count of them, since va_arg can
        // check neither; a null one becomes an empty cell.
        const char *cell = va_arg(ap, const char *);
        out.emplace_back(cell ? cell : "");
    }
    return out;
}

void printRow(const std::vector<std::string> &row)
{
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i)
        line += (i ? " => " : "") + row[i];
    std::printf("%s\n", line.c_str());
}

} // namespace

} // namespace tessarin::host::detail

namespace tessarin_engine {

using namespace tessarin::host::detail;
using tessarin::host::Key;
using tessarin::host::Sink;
using tessarin::host::Value;

void zend_error(int type, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it runs on a copy and ap stays fresh for
    // the second pass.
    va_copy(copy, ap);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The size passed is one more than the text, for the terminating null that vsnprintf writes; a
    // negative length, its sign of an error, leaves the text empty.
    if (length > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, ap);
    va_end(ap);

    // Tested before messageSink(), so a request without a sink collects its warnings even while
    // tlInfoSink is set.
    if (Context *r = currentRequest(); r && !r->sink) {
        r->warnings.push_back(text);
        return;
    }
    if (Sink *s = messageSink()) {
        s->warning(type, text);
        return;
    }
    std::fprintf(stderr, "Warning: %s\n", text.c_str());
}

void php_log_err(char *log_message, void ***)
{
    const std::string text = log_message ? log_message : "";
    if (Sink *s = messageSink()) {
        s->log(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

void tessarin_throw(zval *description)
{
    Value shared = Value::wrap(description);
    std::string message;
    Key key = Key::of(std::string("message"));
    // Only an array with a string under "message" supplies the text; any other description goes on
    // with an empty message.
    if (shared.type() == tessarin::host::Type::Array && shared.has(key) &&
        shared.get(key).type() == tessarin::host::Type::String)
        message = shared.get(key).asString();
    if (Context *r = currentRequest(); r && !r->sink) {
        r->thrown.push_back(shared);
        return;
    }
    if (Sink *s = messageSink()) {
        s->thrown(shared, message);
        return;
    }
    std::fprintf(stderr, "Warning: %s\n", message.c_str());
}

void php_info_print_table_start(void)
{
    if (Sink *s = messageSink())
        s->infoTableStart();
}

void php_info_print_table_header(int num_cols, ...)
{
    va_list ap;
    va_start(ap, num_cols);
    auto row = cells(num_cols, ap);
    va_end(ap);
    if (Sink *s = messageSink())
        s->infoTableHeader(row);
    else
        printRow(row);
}

void php_info_print_table_row(int num_cols, ...)
{
    va_list ap;
    va_start(ap, num_cols);
    auto row = cells(num_cols, ap);
    va_end(ap);
    if (Sink *s = messageSink())
        s->infoTableRow(row);
    else
        printRow(row);
}

void php_info_print_table_end(void)
{
    if (Sink *s = messageSink())
        s->infoTableEnd();
}

} // namespace tessarin_engine
