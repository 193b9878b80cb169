#pragma once
// Where the private ODBC configuration of one run lives. The driver manager
// loads whatever library an odbcinst.ini there names, so the folder must be
// one no other user can make or write: a folder of the user's own, closed to
// others, never a shared one such as /tmp. Each run holds a lock on a file
// in its folder for as long as it runs, so that the folders a crashed run
// left can be told apart from those of runs still going, even where the
// process ids of other machines or namespaces mean nothing here.

#include <QString>

// Makes path when missing (its parent must be there); true when it is then a
// real folder, not a link to one, of the user's own and closed to others
// (closing it where the user had left it open). A link or another user's
// folder in its place is left as it is, and false.
bool EnsurePrivateFolder(const QString& path);

// The folder holding the runs' folders: runtimeFolder/tabloom-odbc when the
// runtime folder ($XDG_RUNTIME_DIR) is the user's own and closed to others,
// else cacheFolder/tabloom/odbc. Made (closed to others) when missing; empty
// when no such folder could be had (one in the way that is not the user's).
QString PrivateOdbcParent(const QString& runtimeFolder, const QString& cacheFolder);

// Removes the folders of runs that are gone: only folders directly in
// parent, of the user's own, and either a run's whose lock nobody holds, or
// one named by a process id alone (an earlier version's) whose process has
// ended.
void RemoveStaleOdbcFolders(const QString& parent);

// This run's folder, parent/run-<process id>-<random>, closed to others and
// locked; it goes, with everything in it, when the object does (or on remove()).
class PrivateOdbcFolder {
public:
    explicit PrivateOdbcFolder(const QString& parent);
    ~PrivateOdbcFolder() { remove(); }
    PrivateOdbcFolder(const PrivateOdbcFolder&) = delete;
    PrivateOdbcFolder& operator=(const PrivateOdbcFolder&) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    void remove();

private:
    QString path_;
    int lock_ = -1; // held while the folder is
};
