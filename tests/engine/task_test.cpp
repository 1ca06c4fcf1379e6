/*
 * Checks which moves between a download task's states are allowed and which status each state is
 * reported as, through moveTo on one task and canMove on pairs of states.
 */
#include "engine/task.h"

#include "engine/xldownload.h"

#include <gtest/gtest.h>

namespace {

using engine::TaskState;

TEST(TaskState, MovesOnlyForwardAndNeverOutOfAnEnd) {
    engine::Task task;
    // A task that has not moved yet is already reported as connecting.
    EXPECT_EQ(engine::reportedStatus(task.state), xlTaskConnecting);
    // A refused move returns false and changes nothing: the same task can still go to connecting
    // next.
    EXPECT_FALSE(task.moveTo(TaskState::downloading)) << "not before it asks";
    EXPECT_TRUE(task.moveTo(TaskState::connecting));
    EXPECT_TRUE(task.moveTo(TaskState::connected));
    EXPECT_EQ(engine::reportedStatus(task.state), xlTaskConnected);
    EXPECT_TRUE(task.moveTo(TaskState::downloading));
    EXPECT_FALSE(task.moveTo(TaskState::connected)) << "a later answer does not go back";
    EXPECT_EQ(engine::reportedStatus(task.state), xlTaskDownloading);
    EXPECT_TRUE(task.moveTo(TaskState::failed));
    EXPECT_FALSE(task.moveTo(TaskState::complete));
    EXPECT_EQ(engine::reportedStatus(task.state), xlTaskFailed);
}

TEST(TaskState, EveryStateButTheEndsCanEnd) {
    for (TaskState from : {TaskState::arrived, TaskState::connecting, TaskState::connected,
                           TaskState::downloading}) {
        EXPECT_TRUE(engine::canMove(from, TaskState::complete));
        EXPECT_TRUE(engine::canMove(from, TaskState::failed));
    }
    // The inner loop includes both ends, so complete to complete is refused as well.
    for (TaskState end : {TaskState::complete, TaskState::failed})
        for (TaskState to : {TaskState::arrived, TaskState::connecting, TaskState::connected,
                             TaskState::downloading, TaskState::complete, TaskState::failed})
            EXPECT_FALSE(engine::canMove(end, to));
}

}  // namespace
