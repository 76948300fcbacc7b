#pragma once
// The instruments' undo histories as an editor works them: steps made of
// several edits, gestures, walking the history and letting it go.

#include <cstdint>

class BUndoSteps {
public:
    // A gesture whose events recorded their steps let go: the newest step
    // takes no more, so the next gesture is a step of its own.
    virtual void EndUndoGesture(int32_t programIndex) = 0;
    // One user action made of several edits: the steps they record
    // meanwhile are held back, and the outermost end records one step of
    // the whole when any was, merged as a recorded step merges (into an open
    // newest step of the same action and parameters) and closed at a
    // gesture's end. Calls nest; each begin needs its end.
    virtual void BeginCompoundUndoStep(int32_t programIndex) = 0;
    virtual void EndCompoundUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2,
                                     bool gestureEnd) = 0;
    // Negative steps undo, positive redo; a failed restore leaves everything where it was.
    virtual bool UndoRedo(int32_t programIndex, int32_t steps) = 0;
    // The present state becomes the base of a new history.
    virtual void ResetUndoHistory(int32_t programIndex) = 0;
    // The instrument's history goes (it is removed or its slot cleared); a
    // negative index drops every history.
    virtual void DropUndoHistory(int32_t programIndex) = 0;

    // The history dialog's text of an action code ("" for 10 and unknown
    // codes; code 0 holds a %s for the parameter's name).
    static const char* GetUndoActionText(int32_t action);

    // A compound step for the scope's life.
    class CompoundStep {
    public:
        CompoundStep(BUndoSteps& steps, int32_t programIndex, int32_t action, int32_t parameter1 = 0,
                     int32_t parameter2 = 0, bool gestureEnd = true)
            : steps_(steps), programIndex_(programIndex), action_(action), parameter1_(parameter1),
              parameter2_(parameter2), gestureEnd_(gestureEnd)
        {
            steps_.BeginCompoundUndoStep(programIndex_);
        }
        ~CompoundStep() { steps_.EndCompoundUndoStep(programIndex_, action_, parameter1_, parameter2_, gestureEnd_); }
        CompoundStep(const CompoundStep&) = delete;
        CompoundStep& operator=(const CompoundStep&) = delete;

    private:
        BUndoSteps& steps_;
        int32_t programIndex_;
        int32_t action_;
        int32_t parameter1_;
        int32_t parameter2_;
        bool gestureEnd_;
    };

protected:
    ~BUndoSteps() = default;
};
