#pragma once

#include "model/VoderiJob.h"

// One row of the jobs table: the job and the name of its bot (its profile id when the server
// does not list that bot).
struct JobRow
{
    VoderiJob job;
    QString botName;

    friend bool operator==(const JobRow &, const JobRow &) = default;
};
