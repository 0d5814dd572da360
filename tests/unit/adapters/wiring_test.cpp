// The wiring table's stored text and the wirings a serial port cannot carry.
#include "adapters/wiring.h"

#include <gtest/gtest.h>

namespace zembrix {
namespace {

TEST(Wiring, TheDefaultsReadBackFromTheirTextAndAPartialTextKeepsTheOtherPins) {
  for (IcpProtocol protocol : {IcpProtocol::kPic16, IcpProtocol::kAvr}) {
    const IcpWiring defaults = DefaultWiring(protocol);
    EXPECT_EQ(ParseWiring(WiringText(defaults), {}), defaults);
  }
  EXPECT_EQ(WiringText(DefaultWiring(IcpProtocol::kPic16)),
            "VPP=TXD CLOCK=RTS DATAOUT=!DTR DATAIN=CTS POWER=-");
  EXPECT_EQ(WiringText(DefaultWiring(IcpProtocol::kAvr)),
            "VPP=!TXD CLOCK=RTS DATAOUT=DTR DATAIN=CTS POWER=-");
  const std::optional<IcpWiring> changed =
      ParseWiring("clock=!dtr, dataout=rts power=DCD", DefaultWiring(IcpProtocol::kAvr));
  ASSERT_TRUE(changed);
  EXPECT_EQ(WiringText(*changed), "VPP=!TXD CLOCK=!DTR DATAOUT=RTS DATAIN=CTS POWER=DCD");
}

TEST(Wiring, ABadWordIsNamedAndNothingIsTaken) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"CLOCK", "\"CLOCK\" is not ROLE=LINE"},
      {"SCK=RTS", "\"SCK\" names no pin (VPP, CLOCK, DATAOUT, DATAIN or POWER)"},
      {"CLOCK=XYZ", "\"XYZ\" names no line (TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI or -)"},
      {"CLOCK=!-", "\"-\" names no line (TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI or -)"},
      {"CLOCK=", "\"\" names no line (TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI or -)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ParseWiring(c.text, DefaultWiring(IcpProtocol::kAvr), &error), std::nullopt) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Wiring, ASerialPortDrivesOnlyTxdRtsDtrAndReadsOnlyTheModemInputs) {
  struct Case {
    const char* text;
    bool serial;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {"", true, std::nullopt},
      {"POWER=-", true, std::nullopt},
      {"CLOCK=-", true, "The pin Clock has no line in the wiring table."},
      {"CLOCK=DTR", true, "The line DTR carries two pins in the wiring table."},
      {"DATAOUT=DSR DATAIN=DTR", true,
       "DSR cannot be driven on a serial port: wire Data out to TXD, RTS or DTR."},
      {"DATAIN=DSR POWER=CTS", true, "CTS cannot be driven on a serial port: wire Power to TXD, RTS or DTR."},
      {"DATAIN=RXD", true, "RXD cannot be read on a serial port: wire Data in to CTS, DSR, DCD or RI."},
      {"DATAIN=RXD POWER=RI", false, std::nullopt},  // an FTDI chip drives and reads any of its pins
  };
  for (const Case& c : cases) {
    const std::optional<IcpWiring> wiring = ParseWiring(c.text, DefaultWiring(IcpProtocol::kPic16));
    ASSERT_TRUE(wiring) << c.text;
    EXPECT_EQ(WiringProblem(*wiring, c.serial), c.problem) << c.text;
  }
}

}  // namespace
}  // namespace zembrix
