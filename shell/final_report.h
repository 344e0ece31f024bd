#pragma once
// What a conversion command says when it has run to its end: "Ok" (or, for a run the user stopped,
// that it was stopped and how many files it converted), and below it the files it left alone and
// those whose results the user should look at.

#include <QString>
#include <QStringList>

struct RunOutcome {
    QStringList notOpened;     // sources that could not be opened
    QStringList notRegular;    // pipes, devices and the like, which are never opened
    QStringList binary;        // programs, pictures and the like, which are not converted
    QStringList foreign;       // converted, but their text looked like another encoding: "name (encoding)"
    QStringList leadsToSource; // not written: the destination is a link to a file of the source list
    bool stopped = false;      // by the user, before every file was done
    int converted = 0;         // files written
    int files = 0;             // files the run was to convert
};

// "Ok" (or the stopped run's two lines), then a section for each kind of file the run names: its heading and
// at most ten names, then how many more.
QString FinalReport(const RunOutcome& outcome);
