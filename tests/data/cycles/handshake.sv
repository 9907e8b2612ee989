// A valid/ready handshake whose source, twice, breaks the rule that a stalled transfer holds
// (valid stays high and data stays the same until ready): once it changes data, once it drops
// valid. The monitor prints, at each rising edge of clk, the attempts of
//   valid && !ready |=> valid && $stable(data)
// that fail, and every latency from $rose(valid) to the first cycle (that one or later) with
// valid && ready. Cycle k is the k-th rising edge, from 0; values are read at the edge, before
// the edge's own assignments take effect, as a flip-flop samples them.
`timescale 1ns / 1ns
module handshake;
  localparam int CYCLES = 160;
  reg clk = 0;
  always #5 clk = ~clk;

  reg rst_n = 0;
  reg valid = 0, ready = 0;
  reg [7:0] data = 0;
  reg [15:0] lfsr = 16'hace1;
  reg broke_data = 0, broke_valid = 0;
  integer tb_cycle = 0;

  // Stimulus: everything changes at the rising edge, through nonblocking assignments.
  always @(posedge clk) begin
    lfsr <= {lfsr[14:0], lfsr[15] ^ lfsr[13] ^ lfsr[12] ^ lfsr[10]};
    tb_cycle <= tb_cycle + 1;
    if (tb_cycle == 3) rst_n <= 1;
    ready <= lfsr[0] & (lfsr[3] | lfsr[4]);
    if (!rst_n) begin
      valid <= 0;
    end else if (!valid || ready) begin
      valid <= lfsr[5] & lfsr[6];
      data <= lfsr[15:8];
    end else if (tb_cycle > 40 && !broke_data) begin
      data <= data ^ 8'h5a;  // stalled, yet the data changes
      broke_data <= 1;
    end else if (tb_cycle > 100 && !broke_valid) begin
      valid <= 0;  // stalled, yet valid drops
      broke_valid <= 1;
    end
  end

  // The monitor.
  integer cycle = -1, failed = 0, held = 0, pending = 0;
  reg was_stalled = 0, was_valid = 0;
  reg [7:0] was_data = 0;
  integer edge_time[0:CYCLES];
  integer starts[0:CYCLES];  // starts not yet paired: starts[head .. tail - 1]
  integer head = 0, tail = 0, i;
  always @(posedge clk) begin
    cycle = cycle + 1;
    edge_time[cycle] = $time;
    // The attempt of the previous cycle is decided now, at the cycle after its antecedent.
    if (cycle > 0 && was_stalled) begin
      if (valid && data == was_data) held = held + 1;
      else begin
        failed = failed + 1;
        $display("FAIL stall start=%0d end=%0d", cycle - 1, cycle);
      end
    end
    // This cycle's attempt: vacuous (held now) unless the antecedent holds.
    if (!(valid && !ready)) held = held + 1;
    if (cycle > 0 && valid && !was_valid) begin
      starts[tail] = cycle;
      tail = tail + 1;
    end
    if (valid && ready)
      while (head < tail) begin
        $display("LATENCY wait start=%0d end=%0d cycles=%0d time=%0d", starts[head], cycle,
                 cycle - starts[head], $time - edge_time[starts[head]]);
        head = head + 1;
      end
    was_stalled = valid && !ready;
    was_valid = valid;
    was_data = data;
  end

  reg [8*128:1] dump;
  initial begin
    if ($value$plusargs("dump=%s", dump)) $dumpfile(dump);
    $dumpvars(0, handshake);
    repeat (CYCLES) @(posedge clk);
    #1;
    if (was_stalled) begin
      pending = 1;
      $display("PENDING stall start=%0d", cycle);
    end
    for (i = head; i < tail; i = i + 1) $display("UNMATCHED wait start=%0d", starts[i]);
    $display("SUMMARY stall cycles=%0d failed=%0d held=%0d disabled=0 pending=%0d", cycle + 1,
             failed, held, pending);
    $finish;
  end
endmodule
