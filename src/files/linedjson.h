#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct LinedMember;

// A JSON value with the line it begins on, so that a message can point at
// the line a person wrote. QJsonDocument keeps no positions and keeps only
// the last of two members with one name.
struct LinedJson {
    enum Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    int line = 1;
    QString text; // a string's value; a number or literal as written
    std::vector<LinedMember> members; // an object's, in the file's order, repeats kept
    std::vector<LinedJson> items;     // an array's
};

struct LinedMember {
    QString name;
    int line;
    LinedJson value;
};

// Why a text is no JSON, and the line where that shows.
struct JsonSyntaxError {
    int line;
    QString reason;
};

// The one JSON value of a UTF-8 text. Throws JsonSyntaxError for text that
// is not JSON, not UTF-8, or nested deeper than 64 levels.
LinedJson parseLinedJson(const QByteArray &utf8);
