#include "core/common/json_array_taker.h"

#include "core/common/app_error.h"

#include <optional>

namespace json {

namespace {

// The parser's own document builder, the one parse() uses: whatever it is handed ends up as
// parse() would have put it.
using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

// Events of the parser: those of the array's objects build each object alone, the array's other
// elements are dropped, and all the rest builds the document.
class Taker {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Taker(Json &document, const std::vector<std::string> &path, const std::function<void()> &begin,
          const std::function<void(Json &&)> &take)
        : _document(document), _path(path), _begin(begin), _take(take) {}

    bool null() {
        return scalar([](Builder &b) { return b.null(); });
    }
    bool boolean(bool value) {
        return scalar([value](Builder &b) { return b.boolean(value); });
    }
    bool number_integer(number_integer_t value) {
        return scalar([value](Builder &b) { return b.number_integer(value); });
    }
    bool number_unsigned(number_unsigned_t value) {
        return scalar([value](Builder &b) { return b.number_unsigned(value); });
    }
    bool number_float(number_float_t value, const string_t &text) {
        return scalar([value, &text](Builder &b) { return b.number_float(value, text); });
    }
    bool string(string_t &value) {
        return scalar([&value](Builder &b) { return b.string(value); });
    }
    bool binary(binary_t &value) {
        return scalar([&value](Builder &b) { return b.binary(value); });
    }

    bool start_object(std::size_t length) {
        if (_element) {
            ++_elementDepth;
            return _element->start_object(length);
        }
        if (_skipped > 0) {
            ++_skipped;
            return true;
        }
        if (inArray()) {
            _elementValue = Json();
            _element.emplace(_elementValue);
            _elementDepth = 1;
            return _element->start_object(length);
        }
        open(true);
        return _document.start_object(length);
    }
    bool key(string_t &name) {
        if (_element)
            return _element->key(name);
        if (_skipped > 0)
            return true;
        _levels.back().key = name;
        return _document.key(name);
    }
    bool end_object() {
        if (_element) {
            _element->end_object();
            if (--_elementDepth == 0) {
                _element.reset();
                Json object = std::move(_elementValue);
                _elementValue = Json();
                _take(std::move(object));
            }
            return true;
        }
        if (_skipped > 0) {
            --_skipped;
            return true;
        }
        _levels.pop_back();
        return _document.end_object();
    }
    bool start_array(std::size_t length) {
        if (_element) {
            ++_elementDepth;
            return _element->start_array(length);
        }
        if (_skipped > 0 || inArray()) {
            ++_skipped;
            return true;
        }
        open(false);
        if (_levels.back().taken)
            _begin();
        return _document.start_array(length);
    }
    bool end_array() {
        if (_element) {
            --_elementDepth;
            return _element->end_array();
        }
        if (_skipped > 0) {
            --_skipped;
            return true;
        }
        _levels.pop_back();
        return _document.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &error) {
        return _document.parse_error(position, token, error);
    }

private:
    // One open array or object.
    struct Level {
        bool object = false;
        // It is the value reached through the first keys of the path, as many as its depth.
        bool onPath = false;
        // It is the array whose objects are taken.
        bool taken = false;
        std::string key; // an object's latest key
    };

    // Directly inside the taken array.
    bool inArray() const { return !_levels.empty() && _levels.back().taken; }

    void open(bool object) {
        Level level;
        level.object = object;
        const size_t depth = _levels.size();
        if (depth == 0) {
            level.onPath = true;
        } else {
            const Level &parent = _levels.back();
            level.onPath =
                parent.onPath && parent.object && depth - 1 < _path.size() && parent.key == _path[depth - 1];
        }
        level.taken = !object && level.onPath && depth == _path.size();
        _levels.push_back(std::move(level));
    }

    template <class Event> bool scalar(const Event &event) {
        if (_element)
            return event(*_element);
        if (_skipped > 0 || inArray())
            return true;
        return event(_document);
    }

    Builder _document;
    const std::vector<std::string> &_path;
    const std::function<void()> &_begin;
    const std::function<void(Json &&)> &_take;
    std::vector<Level> _levels;
    // The object of the taken array being read, and how many of its arrays and objects are open.
    Json _elementValue;
    std::optional<Builder> _element;
    int _elementDepth = 0;
    // Open arrays and objects inside an element of the taken array that is not an object.
    int _skipped = 0;
};

} // namespace

Json parseTakingArray(const QByteArray &utf8, const std::vector<std::string> &path,
                      const std::function<void()> &begin, const std::function<void(Json &&)> &take) {
    if (!withinDepth(utf8))
        throw AppError(QStringLiteral("Malformed JSON: nested deeper than %1 levels").arg(kMaxDepth));
    Json document;
    Taker taker(document, path, begin, take);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(utf8.constBegin(), utf8.constEnd(), &taker);
    } catch (const Json::exception &e) {
        throw AppError(QStringLiteral("Malformed JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!parsed)
        throw AppError(QStringLiteral("Malformed JSON"));
    return document;
}

} // namespace json
