// A large array of records read on several threads at once: its text is cut
// between elements into pieces, and each piece is parsed and decoded on a
// thread of its own. The library's file is read so at every start, before
// the window can show what it holds.
#pragma once

#include "Platform/Json/JsonCore.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane::json {

// The elements' texts of count pieces of an array, without its brackets,
// cut near equal shares of the text, each after the "}," that ends one
// element where elementStart (the text each element's object begins with
// as its writer writes it, such as {"id":") follows. Empty when the text
// is no array so written, or holds no such place to cut. A cut where a
// nested object begins the same way makes pieces that are no whole
// elements, which the reader below notices.
std::vector<std::string_view> arrayPieces(std::string_view text, std::string_view elementStart,
                                          std::size_t count);

namespace pieces {

// The elements of one piece; none when the piece is no list of whole
// elements, or when the tape reader cannot be sure to read one of them as
// the tree reader would.
template <class T, class C>
std::optional<std::vector<T>> decodePiece(std::string_view elements) {
    std::string text;
    text.reserve(elements.size() + 2 + TapeDocument::padding);
    text += '[';
    text += elements;
    text += ']';
    TapeDocument document;
    if (!document.parse(text, true))
        return std::nullopt;
    try {
        const TapeValue array = document.root();
        if (!array.isArray())
            return std::nullopt;
        std::vector<T> decoded;
        decoded.reserve(array.count());
        for (TapeValue item = array.first(); item.index() != array.end(); item = item.next())
            decoded.push_back(decodeTapeValue<T, C>(item));
        return decoded;
    } catch (const DecodeError&) {
    } catch (const TapeFallback&) {
    }
    return std::nullopt;
}

} // namespace pieces

// What decodeLargeEach(text, start, add) gives, element for element and
// error for error, with the array read in up to `threads` pieces at once.
// start(count) comes once, after every piece is read; when any piece cannot
// be read that way, the whole text goes to decodeLargeEach instead, before
// anything was handed to add.
template <class T, class C = Codec<T>, class Start, class Add>
void decodeLargeEachInPieces(std::string_view text, std::string_view elementStart,
                             std::size_t threads, Start&& start, Add&& add, bool padded = false) {
    const std::vector<std::string_view> cut = arrayPieces(text, elementStart, threads);
    if (cut.size() < 2)
        return decodeLargeEach<T, C>(text, start, add, padded);

    std::vector<std::optional<std::vector<T>>> decoded(cut.size());
    std::vector<std::exception_ptr> failures(cut.size());
    const auto read = [&](std::size_t piece) {
        try {
            decoded[piece] = pieces::decodePiece<T, C>(cut[piece]);
        } catch (...) {
            failures[piece] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(cut.size() - 1);
        for (std::size_t piece = 1; piece < cut.size(); ++piece)
            workers.emplace_back(read, piece);
        read(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    std::size_t count = 0;
    for (const auto& piece : decoded) {
        if (!piece)
            return decodeLargeEach<T, C>(text, start, add, padded);
        count += piece->size();
    }
    start(count);
    for (auto& piece : decoded) {
        for (T& element : *piece)
            add(std::move(element));
        piece.reset();
    }
}

} // namespace orvane::json
