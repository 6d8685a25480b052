#include "ReceiverInput.h"

#include "BlockSerial.h"
#include "GpioLine.h"

TReceiverInput OpenReceiverInput(const TServiceOptions &options) {
    TReceiverInput input;
    if (options.Gpio) {
        TGpioOptions lineOptions;
        lineOptions.ActiveLow = options.ActiveLow;
        ParseGpioBias(options.Bias, lineOptions.Bias); // checked with the command line
        lineOptions.DebounceUs = options.DebounceUs;
        auto line = std::make_unique<TGpioLine>(lineOptions);
        line->Connect(*options.Gpio);
        input.Device = line->Device();
        input.Edges = line.get();
        input.Lines = std::move(line);
    } else {
        auto serial = std::make_unique<TBlockSerial>();
        serial->Connect(options.Port);
        input.Device = serial->Device();
        input.Edges = serial.get();
        input.Lines = std::move(serial);
    }
    if (!input.Lines->IsOpen()) {
        input.Error = input.Lines->LastError();
        input.Lines.reset();
        input.Edges = nullptr;
        return input;
    }
    input.Lines->SetRTS(true);
    input.Lines->SetDTR(true);
    return input;
}

void ReleaseReceiverInput(TReceiverInput &input) {
    if (!input.Lines) return;
    input.Lines->SetDTR(false);
    input.Lines->SetRTS(false);
    input.Lines->CloseSocket();
    input.Edges = nullptr;
    input.Lines.reset();
}
