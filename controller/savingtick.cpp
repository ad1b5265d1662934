#include "controller/savingtick.h"

#include "protocol/devicecommand.h"

QVector<OutgoingMessage> savingTick(UnitRecordStore &store, const SavingTickState &state, QStringList *gaveWay)
{
    QVector<OutgoingMessage> out;
    if (!state.updateRunning && state.askClock)
        out.append({CmdGetTimeDate, {}, false, true});

    if (store.param.takeForSending(true, state.nowMs, gaveWay)) {
        out.append({CmdSetParameters, RecordToByteArray(store.param.working), false});
        out.append({CmdGetParameters, {}, false});
    } else if (store.param.readBackOverdue(state.nowMs)) {
        out.append({CmdGetParameters, {}, true, true});
    }

    if (store.info.takeForSending(false, state.nowMs))
        out.append({CmdSetInforMation, RecordToByteArray(store.info.working), false});
    else if (store.info.readBackOverdue(state.nowMs))
        out.append({CmdGetInformation, {}, true, true});

    const bool netLinkOk = state.tcp || state.usbMkIIOpen;
    if (netLinkOk && store.net.takeForSending(true, state.nowMs)) {
        out.append({CmdSetEthParameters, RecordToByteArray(store.net.working), false});
        out.append({CmdGetEthParameters, {}, state.tcp});
    } else if (netLinkOk && store.net.readBackOverdue(state.nowMs)) {
        out.append({CmdGetEthParameters, {}, state.tcp, true});
    }
    return out;
}
