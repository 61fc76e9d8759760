#pragma once
// A fresh, empty temporary folder as the working folder (where the score file
// lives), for as long as the object lives; then the folder the test started
// in is the working folder again and the temporary one is removed.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

class TempWorkingDir {
public:
    TempWorkingDir() : m_old(QDir::currentPath()) { m_entered = m_dir.isValid() && QDir::setCurrent(m_dir.path()); }
    ~TempWorkingDir() { QDir::setCurrent(m_old); }
    TempWorkingDir(const TempWorkingDir&) = delete;
    TempWorkingDir& operator=(const TempWorkingDir&) = delete;

    // The folder was made and is the working folder.
    bool IsValid() const { return m_entered; }
    QString Path() const { return m_dir.path(); }

private:
    QString m_old;
    QTemporaryDir m_dir;
    bool m_entered = false;
};
