Corvane = {}
