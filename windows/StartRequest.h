#pragma once
// What the command line asks of a start: a login to fill in (each part
// optional; what is not given keeps its stored value) and a table to open.
// It travels as a value from main() into the login window's start-up.
// There is no password option: an argument shows in every process list.

#include <QString>
#include <optional>

class QCommandLineParser;

struct StartRequest {
    std::optional<QString> server;
    std::optional<QString> port;
    std::optional<QString> user;
    std::optional<QString> database;
    bool local = false;
    QString table;

    bool namesALogin() const { return server || port || user || database || local; }
    // No option at all: the start-up goes as it always has.
    bool isEmpty() const { return !namesALogin() && table.isEmpty(); }
};

// The options above, for --help and for reading them.
void DescribeStartOptions(QCommandLineParser& options);
StartRequest StartRequestFrom(const QCommandLineParser& options);
