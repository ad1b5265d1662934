/*
 * Builds one saving tick's messages. First comes an optional clock query. Then, for the parameter,
 * information and network records, each sends either its pending write or, failing that, a re-ask
 * when its read-back is overdue. A parameter or network write is followed by a read of the same
 * record; an information write is not. Network messages go out only over TCP or an open mkII USB
 * link.
 */
#include "controller/savingtick.h"

#include "protocol/devicecommand.h"

namespace {

// The record's bound has passed: asked for again.
template <typename T>
bool overdue(RecordCopies<T> &record, const SavingTickState &state, int index, SavingTickNotes *notes)
{
    bool resetLost = false;
    // readBackOverdue fills in resetLost, which is noted only for a record that is asked for
    // again.
    if (!record.readBackOverdue(state.nowMs, &resetLost))
        return false;
    if (notes) {
        notes->askedAgain.append(index);
        if (resetLost)
            notes->resetsUnanswered.append(index);
    }
    return true;
}

} // namespace

QVector<OutgoingMessage> savingTick(UnitRecordStore &store, const SavingTickState &state, SavingTickNotes *notes)
{
    QVector<OutgoingMessage> out;
    if (!state.updateRunning && state.askClock)
        out.append({CmdGetTimeDate, {}, false, true});
    QVector<GaveWay> *gaveWay = notes ? &notes->gaveWay : nullptr;

    if (store.param.takeForSending(true, gaveWay)) {
        out.append({CmdSetParameters, RecordToByteArray(store.param.working), false});
        out.append({CmdGetParameters, {}, false});
    } else if (overdue(store.param, state, 0, notes)) {
        out.append({CmdGetParameters, {}, true, true});
    }

    if (store.info.takeForSending(false))
        out.append({CmdSetInforMation, RecordToByteArray(store.info.working), false});
    else if (overdue(store.info, state, 1, notes))
        out.append({CmdGetInformation, {}, true, true});

    const bool netLinkOk = state.tcp || state.usbMkIIOpen;
    // The link is tested first, so without a link the network record's overdue bound is never
    // checked.
    if (netLinkOk && store.net.takeForSending(true)) {
        out.append({CmdSetEthParameters, RecordToByteArray(store.net.working), false});
        out.append({CmdGetEthParameters, {}, state.tcp});
    } else if (netLinkOk && overdue(store.net, state, 2, notes)) {
        out.append({CmdGetEthParameters, {}, state.tcp, true});
    }
    return out;
}
