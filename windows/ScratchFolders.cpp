/*
 * Holds scratch folders until the application object is destroyed: of() finds or makes its one
 * direct-child list, keep() takes folders over with auto-removal on, and paths() reports them.
 */
#include "ScratchFolders.h"

#include <QCoreApplication>
#include <QTemporaryDir>

ScratchFolders::ScratchFolders(QObject* owner) : QObject(owner) {}

// Each QTemporaryDir removes its folder as it goes.
ScratchFolders::~ScratchFolders() = default;

ScratchFolders& ScratchFolders::of(QCoreApplication* application)
{
    auto* folders = application->findChild<ScratchFolders*>(QString(), Qt::FindDirectChildrenOnly);
    // Parented to the application, so later calls find this list and it is deleted along with the
    // application.
    return folders ? *folders : *new ScratchFolders(application);
}

void ScratchFolders::keep(std::unique_ptr<QTemporaryDir> folder)
{
    folder->setAutoRemove(true);
    folders_.push_back(std::move(folder));
}

QStringList ScratchFolders::paths() const
{
    QStringList list;
    for (const auto& folder : folders_)
        list << folder->path();
    return list;
}
